// The recorder program's source map (bundled by esbuild into frame-stack.js,
// which only the recorder's program.html loads): a reader of wasm byte offsets
// to source lines, with Mozilla's source-map. A wasm source map places every
// offset on line 1, at the offset's column.
import { SourceMapConsumer } from 'source-map';

export async function loadSourceMap(url) {
  const response = await fetch(url, { credentials: 'same-origin' });
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const consumer = new SourceMapConsumer(await response.json());
  return (offset) => {
    const place = consumer.originalPositionFor({ line: 1, column: offset });
    return place.source ? { file: place.source, line: place.line } : null;
  };
}
