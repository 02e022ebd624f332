// The program's window (program.html and its three kin, bundled by esbuild as a
// classic script that runs before the program's loader). In the page it runs
// in a sandboxed frame with an origin of its own: it reaches nothing of the
// page, and the two speak only by messages. The page hands it what it runs
// (the shader text, the program's bytes, the recorder's lines) and gets back
// what the program writes, its frames and its record. Opened alone, it fetches
// its own program, runs the shipped shader file and writes to the console.
import { faultText } from './faults.js';

const settings = document.currentScript.dataset;
// The loader's name (program, program-frame, program-cxx, program-frame-cxx):
// whether it is a visitor's C++ program, and whether it records.
const programName = settings.program;
const isCxx = settings.cxx === 'true';
const isRecorder = settings.recorder === 'true';
const hosted = window.parent !== window;

// Everything for the page goes through this, and only to the frame's parent.
function tellPage(message) {
  window.parent.postMessage(message, '*');
}
function tell(kind, text) {
  if (hosted) tellPage({ type: 'line', kind, text });
  else if (kind === 'out') console.log(text);
  else if (kind !== 'shown') console.error(text);
}

// The page's start: what to run. Opened alone, the shipped file and the
// program's own bytes, fetched here.
const started = new Promise((resolve) => {
  if (!hosted) {
    resolve({ shader: undefined, wasm: fetchOwnProgram(), sourceMap: null });
    return;
  }
  window.addEventListener('message', function started(event) {
    if (event.source !== window.parent || !event.data || event.data.type !== 'start') return;
    window.removeEventListener('message', started);
    resolve(event.data);
  });
});

// Compiled as it arrives, where the host says it is WebAssembly (else from its bytes).
function fetchOwnProgram() {
  return fetch(programName + '.wasm').then((response) => {
    if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
    if (response.headers.get('Content-Type') === 'application/wasm') return WebAssembly.compileStreaming(response);
    return response.arrayBuffer();
  });
}

// The program takes no keyboard input, but emscripten's GLFW keeps Tab in
// this frame's window (it cancels the key's default): Tab goes on through the
// page instead, before GLFW's own listener (added later) hears of it.
window.addEventListener(
  'keydown',
  (event) => {
    if (event.key === 'Tab') event.stopImmediatePropagation();
  },
  true,
);

// A file of the program that does not load is named, with why, and what to do
// (the page says it, and asks the server why; opened alone, the console).
const told = {};
function fileFailed(url, why) {
  const name = String(url).split('/').pop().split('?')[0];
  if (told[name]) return;
  told[name] = true;
  if (hosted) tellPage({ type: 'file-failed', name, why });
  else console.error(name + ' could not be loaded (' + why + ')');
}
// The loader (program.js): a script that does not load.
window.addEventListener(
  'error',
  (event) => {
    if (event.target && event.target.tagName === 'SCRIPT') fileFailed(event.target.src, 'it did not load');
  },
  true,
);

// The recorder's reader of lines (web/frame-stack.js), asked for at once by a
// recorder's frame alone: a script of its own, which no other program fetches.
// One that does not load is named as the loader is (above).
const frameStack = isRecorder
  ? new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'frame-stack.js';
      script.onload = () => resolve(window.quilvaneFrameStack);
      script.onerror = () => reject(new Error('frame-stack.js did not load'));
      document.head.appendChild(script);
    })
  : null;
// Said where the recorder takes it (quilvaneLoadSourceMap, below), which may come after it failed.
if (frameStack) frameStack.catch(() => {});

// The program's module, compiled from the bytes the page handed over; and
// its shader text, which web/page.js reads before main. The context is made
// once the compile is under way: a compile runs off this thread, and making
// a context blocks it (a software renderer takes some 10 ms), so the two overlap.
const compiled = started.then((start) => {
  window.Module.quilvaneShaderText = start.shader;
  // (Opened alone, its own program may still be on its way: compiled as it came, or its bytes.)
  const compiling =
    start.wasm instanceof Promise
      ? start.wasm.then((got) => (got instanceof WebAssembly.Module ? got : WebAssembly.compile(got)))
      : WebAssembly.compile(start.wasm);
  makeContext();
  return compiling;
});
// Said where program.js takes it (instantiateWasm), which may come after it failed.
compiled.catch(() => {});

// A program runs on the page's own thread, so one whose loop never swaps
// would hang the tab: each function and loop it enters calls this (the
// page's build put the calls in), and once it has gone this long without
// showing a frame, it is stopped with the reason.
const kStuckMilliseconds = 4000;
let awake = performance.now(),
  ticks = 0;
class Stuck {}
function watchdog() {
  if ((++ticks & 0xfff) !== 0 || performance.now() - awake < kStuckMilliseconds) return;
  awake = Infinity;
  throw new Stuck();
}
// Output the program writes goes to the page line by line: a program that
// writes much more than a page can show (a loop that prints without end, one
// fwrite of megabytes) would keep the tab busy for as long as that takes, in
// one call the watchdog above cannot see into. Each write is measured before
// it is done: past a burst, at most so much a second, and the program is
// stopped before the write, with the reason.
const kOutputBurstBytes = 1 << 20;
const kOutputBytesPerSecond = 256 << 10;
let outputAllowance = kOutputBurstBytes,
  outputCounted = performance.now();
class Flooded {
  constructor(bytes) {
    this.bytes = bytes;
  }
}
function countOutput(bytes) {
  const now = performance.now();
  outputAllowance = Math.min(
    kOutputBurstBytes,
    outputAllowance + ((now - outputCounted) / 1000) * kOutputBytesPerSecond,
  );
  outputCounted = now;
  if (bytes > outputAllowance) {
    awake = Infinity;
    throw new Flooded(bytes);
  }
  outputAllowance -= bytes;
}
function flooded(error) {
  const size = (bytes) => (bytes >= 1 << 20 ? (bytes / (1 << 20)).toFixed(1) + ' MB' : Math.ceil(bytes / 1024) + ' KB');
  // The program's own doing: no summary says it draws after it.
  tell(
    'fault',
    'The program was stopped before it wrote ' +
      size(error.bytes) +
      ' more: a program may write ' +
      size(kOutputBurstBytes) +
      ' at once, then ' +
      size(kOutputBytesPerSecond) +
      ' a second, and the page shows far less. Write less (not every frame, say), and press Run.',
  );
}
// The program's stop on the page's behalf (the watchdog's, the output's), said once.
function stopped(error) {
  if (error instanceof Stuck) stuck();
  else if (error instanceof Flooded) flooded(error);
  else return false;
  return true;
}
function stuck() {
  tell(
    'reason',
    'The program was stopped: it ran ' +
      kStuckMilliseconds / 1000 +
      ' s without showing a frame (glfwSwapBuffers), so its loop likely never swaps or never ends. Fix it and' +
      ' press Run.',
  );
}
// A fault of the program itself (a trap, abort(), a C++ exception, a stack
// that ran out) is the program's, said once, with the functions it was in:
// never a file of the page's. The stack of a throw or an abort is taken at
// the call (the loader's own throws carry none), and the thrown type then.
let faulted = false,
  faultStack = '';
function fault(error) {
  if (faulted) return;
  faulted = true;
  awake = Infinity;
  tell('fault', faultText(error, (error && error.stack) || faultStack));
}
function isFault(error) {
  return (
    error instanceof WebAssembly.RuntimeError ||
    /call stack|too much recursion/i.test(String(error)) ||
    Boolean(error && (error.quilvaneThrown !== undefined || error.quilvaneAbort))
  );
}
// The watchdog's throw, and a fault, leave main (or the frame loop, resumed)
// uncaught. In the page's sandboxed frame the loader's script is of another
// origin than the frame's own (its opaque one), so the browser tells the
// window's 'error' only "Script error.": each of the program's functions the
// loader calls is watched here instead (watched, below), where what it throws
// is seen whole, said once, and thrown on; the browser's word for it is then
// not shown. Opened alone, the loader is of the frame's own origin, and its
// throws come to the window whole.
const said = new WeakSet();
// Once the program has been stopped or has faulted, a throw the browser words
// as another origin's script is that one, on its way out.
let ended = false;
function say(error) {
  if (error && typeof error === 'object' && said.has(error)) return true;
  if (!stopped(error)) {
    if (!isFault(error)) return false;
    fault(error);
  }
  if (error && typeof error === 'object') said.add(error);
  ended = true;
  return true;
}
function watched(instance) {
  const exports = {};
  for (const [name, value] of Object.entries(instance.exports)) {
    exports[name] =
      typeof value !== 'function'
        ? value
        : function (...args) {
            try {
              return value.apply(this, args);
            } catch (error) {
              say(error);
              throw error;
            }
          };
  }
  return { exports };
}
window.addEventListener('error', (event) => {
  if (event.error == null && ended) {
    event.preventDefault();
    event.stopImmediatePropagation();
    return;
  }
  if (!say(event.error)) return;
  event.preventDefault();
  event.stopImmediatePropagation();
});

const canvas = document.getElementById('canvas');
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
// The program's context, made before main asks for it (above), with what the
// program's window asks for: GLFW's default bits (alpha, depth and stencil, no
// multisampling). Where there is none, its "Window could not be created!" comes with a reason.
let answer = '';
canvas.addEventListener('webglcontextcreationerror', (event) => {
  answer = event.statusMessage;
});
function makeContext() {
  const context = canvas.getContext('webgl2', { alpha: true, depth: true, stencil: true, antialias: false });
  window.Module.preinitializedWebGLContext = context;
  if (context) return;
  tell(
    'reason',
    'This browser gives no WebGL2 context (' +
      (answer || 'it gave no reason') +
      '); the program needs one. Try another browser, or turn hardware acceleration on.',
  );
}
canvas.addEventListener('webglcontextlost', () => {
  if (hosted) tellPage({ type: 'lost' });
  else console.error('The browser took the WebGL context back: the program cannot draw any more.');
});

// The recorder's builds record; the others do not. The Frame panel's ask (a
// message from the page) and the record it gets back (the program's recorder
// calls quilvaneFrameRecorded, tools/frame/Web.cpp): started as
// program-frame.html#from-start, the set-up and the first frame, which an
// ask waits for while it is under way; after that, the next frame.
let fromStart = isRecorder && location.hash === '#from-start';
function inspect() {
  if (!isRecorder || !window.Module.calledRun || !window.Module._quilvane_record_next_frame) return false;
  if (!fromStart) window.Module._quilvane_record_next_frame();
  return true;
}
window.quilvaneFrameRecorded = (json) => {
  fromStart = false;
  if (hosted) tellPage({ type: 'frame-recorded', json });
  else console.log(json);
};
window.addEventListener('message', (event) => {
  if (event.source !== window.parent || !event.data) return;
  if (event.data.type === 'inspect') tellPage({ type: 'inspecting', recording: inspect() });
  else if (event.data.type === 'hello?') sayHello();
});

window.Module = {
  canvas,
  instantiateWasm(imports, receive) {
    if (isCxx) imports.env.log_execution = watchdog;
    // A throw or an abort: its stack, and what it was, for the fault's words.
    for (const name of ['__cxa_throw', 'abort']) {
      const call = imports.env[name];
      if (!call) continue;
      imports.env[name] = function (pointer) {
        faultStack = new Error().stack;
        try {
          return call.apply(null, arguments);
        } catch (thrown) {
          const error = new Error(String(thrown));
          if (name === 'abort') error.quilvaneAbort = true;
          else error.quilvaneThrown = pointer;
          error.stack = faultStack;
          throw error;
        }
      };
    }
    // Every write to a file descriptor (standard output and error), measured first.
    const write = imports.wasi_snapshot_preview1 && imports.wasi_snapshot_preview1.fd_write;
    if (write) {
      imports.wasi_snapshot_preview1.fd_write = function (fd, iov, count) {
        const words = globalThis.HEAPU32;
        let bytes = 0;
        for (let i = 0; words && i < count; ++i) bytes += words[(iov + 8 * i + 4) >> 2];
        countOutput(bytes);
        return write.apply(null, arguments);
      };
    }
    // So that a check's second ask for GL's errors, with no call between, needs no round trip (web/gl-errors.js).
    if (window.Module.quilvaneWatchCalls) window.Module.quilvaneWatchCalls(imports);
    compiled
      .then((module) =>
        WebAssembly.instantiate(module, imports).then((instance) => {
          // main may run within receive: a program stopped before its first
          // frame ends here, and whatever it threw is the program's, not a file's.
          try {
            receive(watched(instance), module);
          } catch (error) {
            say(error);
          }
        }),
      )
      .catch((error) => {
        fileFailed(programName + '.wasm', error instanceof WebAssembly.CompileError ? String(error) : error.message);
      });
    return {};
  },
  print: (text) => tell('out', text),
  // Emscripten's loader says what went wrong in its own words ("Aborted(...)"):
  // onAbort says it plainly instead. The program itself never writes these.
  printErr(text) {
    if (
      !/Aborted\(|^wasm streaming compile failed|^falling back to ArrayBuffer|^failed to asynchronously prepare wasm/.test(
        text,
      )
    )
      tell('err', text);
  },
  onAbort(what) {
    // A fault in the frame loop (the resumed loop's trap comes here), or
    // abort() itself (its import, above); else the loader's abort of a failed load.
    if (say(what)) return;
    if (
      what instanceof WebAssembly.CompileError ||
      what instanceof WebAssembly.LinkError ||
      /^(both async and sync fetching|failed to asynchronously prepare wasm)/.test(String(what))
    ) {
      fileFailed(programName + '.wasm', String(what));
    }
  },
  quilvaneRecordFromStart: fromStart,
  preRun: [
    () => {
      awake = performance.now();
    },
  ],
  quilvaneBeforeSwap: () => tell('shown'),
  quilvaneWoke: () => {
    if (awake !== Infinity) awake = performance.now();
  },
  // Its rows' lines come from its source map, read before it starts
  // (web/frame-pre.js): the page hands it over, or the lines of a visitor's build.
  quilvaneLoadSourceMap: isRecorder
    ? () =>
        Promise.all([started, frameStack]).then(([start, { lineTableReader, sourceMapReader }]) => {
          if (start.lines) return lineTableReader(start.lines);
          if (start.sourceMap) return sourceMapReader(start.sourceMap);
          return fetch(programName + '.wasm.map').then((response) => {
            if (!response.ok)
              throw new Error(programName + '.wasm.map: ' + response.status + ' ' + response.statusText);
            return response.json().then(sourceMapReader);
          });
        })
    : undefined,
};
// The page learns that this is the program (a page the server sent in its
// place would not say so), and whether it records: now, and again when it
// asks (the page's own first frame is in its document, and may say this
// before the page's script listens).
function sayHello() {
  tellPage({ type: 'hello', recorder: isRecorder });
}
if (hosted) sayHello();
