// The page's side of its C++ build: the Worker that compiles (cxx/compile-worker.js),
// started on the first C++ edit or Run, and the faults that end a build with a
// reason: a build that runs too long, a Worker that runs out of memory or
// dies. The Worker, with what it has fetched, lives for the page's life; after
// a fault a new one starts, from the browser's cache.

// Compiling, linking and Asyncify of one edit; the download before it is not counted.
export const kBuildSeconds = 60;

export class CxxBuilder {
  // onProgress({ step, bytes, totalBytes }) as the build goes.
  constructor(onProgress) {
    this.onProgress = onProgress;
    this.worker = null;
    this.pending = null;
    this.nextId = 1;
  }

  start() {
    if (this.worker) return;
    this.worker = new Worker(new URL('cxx/compile-worker.js', document.baseURI), { type: 'module' });
    this.worker.onmessage = (event) => this.heard(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.fail(
        'The compiler stopped (' +
          (event.message || 'its Worker failed') +
          '; it may have run out of memory):' +
          ' press Run again.',
      );
    };
  }

  // Fetches the toolchain now, ahead of the first Run.
  warm() {
    this.start();
    this.worker.postMessage({ id: 0, warm: true });
  }

  // FILES: { 'src/Scene.h': text, ... }. Resolves { module, times, log, diagnostics } or { failed, log, diagnostics }.
  // CHANGED: the files the visitor changed. TRACED: the record's build of them
  // instead, which brings its line table (lines); its steps go to ONPROGRESS.
  build(files, { changed, traced = false, onProgress = this.onProgress } = {}) {
    this.start();
    if (this.pending)
      this.pending.resolve({ failed: 'A newer Run took its place.', superseded: true, log: '', diagnostics: [] });
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending = { id, resolve, timer: 0, onProgress };
      this.worker.postMessage({ id, files, traced, changed });
    });
  }

  heard(message) {
    if (message.progress) {
      (this.pending ? this.pending.onProgress : this.onProgress)(message.progress);
      // The clock runs once the toolchain is here.
      if (this.pending && !this.pending.timer && message.progress.step !== 'Fetching the compiler') {
        this.pending.timer = setTimeout(
          () => this.fail('The build ran over ' + kBuildSeconds + ' s and was stopped: press Run to try again.'),
          kBuildSeconds * 1000,
        );
      }
      return;
    }
    if (!this.pending || message.id !== this.pending.id) return;
    const { resolve, timer } = this.pending;
    clearTimeout(timer);
    this.pending = null;
    // The bytes go to the program's frame, which compiles them (this page
    // compiles no WebAssembly): here they are only checked.
    if (message.wasm && !WebAssembly.validate(message.wasm)) {
      resolve({
        failed: 'The built program is no WebAssembly the browser takes.',
        log: message.log,
        diagnostics: message.diagnostics,
      });
      return;
    }
    resolve(message);
  }

  // Ends the build in hand with REASON, and the Worker with it.
  fail(reason) {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    if (!this.pending) return;
    const { resolve, timer } = this.pending;
    clearTimeout(timer);
    this.pending = null;
    resolve({ failed: reason, log: '', diagnostics: [] });
  }
}
