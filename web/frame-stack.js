// The recorder program's source map (the program's window, web/program-window.js,
// has it from the page): a reader of wasm byte offsets to source lines, with
// Mozilla's source-map. A wasm source map places every offset on line 1, at
// the offset's column. The library is set up only here, when a recorder asks:
// its top level took some 4 ms of every program's start.
export async function sourceMapReader(map) {
  const { SourceMapConsumer } = await import('source-map');
  const consumer = new SourceMapConsumer(map);
  return (offset) => {
    const place = consumer.originalPositionFor({ line: 1, column: offset });
    return place.source ? { file: place.source, line: place.line } : null;
  };
}

// A record's build of a visitor's edit brings its lines as a table instead
// (web/wasm-lines.mjs): the place of the last row at or before the offset.
export function lineTableReader({ offsets, files, places }) {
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
