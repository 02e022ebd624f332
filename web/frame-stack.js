// The recorder's reader of lines, a classic script of its own (frame-stack.js)
// that only the recorder's frames load (web/program-window.js): Mozilla's
// source-map is most of it, which every other program would fetch and set up
// for nothing. It leaves its two readers on the window.
import { SourceMapConsumer } from 'source-map';

// The recorder program's source map (the program's window has it from the
// page): a reader of wasm byte offsets to source lines. A wasm source map
// places every offset on line 1, at the offset's column.
function sourceMapReader(map) {
  const consumer = new SourceMapConsumer(map);
  return (offset) => {
    const place = consumer.originalPositionFor({ line: 1, column: offset });
    return place.source ? { file: place.source, line: place.line } : null;
  };
}

// A record's build of a visitor's edit brings its lines as a table instead
// (web/wasm-lines.mjs): the place of the last row at or before the offset.
function lineTableReader({ offsets, files, places }) {
  return (offset) => {
    let low = 0;
    let high = offsets.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (offsets[middle] <= offset) low = middle + 1;
      else high = middle;
    }
    if (low === 0) return null;
    const [file, line] = places[low - 1];
    return line ? { file: files[file], line } : null;
  };
}

window.quilvaneFrameStack = { sourceMapReader, lineTableReader };
