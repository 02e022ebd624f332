// The page's part for the bare frame (framed.html): the program's bytes,
// fetched at once, handed over (not copied) to the frame when it says it is
// there. What it writes goes to the console, as the program opened alone writes it.
const bytes = fetch('program.wasm').then((response) => response.arrayBuffer());
window.addEventListener('message', (event) => {
  const frame = document.querySelector('iframe');
  if (!frame || event.source !== frame.contentWindow || !event.data) return;
  if (event.data.type === 'hello') {
    bytes.then((wasm) => frame.contentWindow.postMessage({ type: 'start', shader: undefined, wasm }, '*', [wasm]));
  } else if (event.data.type === 'line' && event.data.kind !== 'shown') {
    (event.data.kind === 'out' ? console.log : console.error)(event.data.text);
  }
});
