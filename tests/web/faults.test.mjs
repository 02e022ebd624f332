// The words the page gives a fault of its program (web/faults.js): each kind
// of trap, abort(), a thrown C++ type, a stack that ran out, and the functions
// the fault was in, from either browser's stack.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { faultText } from '../../web/faults.js';

test('names each kind of fault by what the browser says of it', () => {
  const abort = Object.assign(new Error('Aborted()'), { quilvaneAbort: true });
  const cases = [
    [new WebAssembly.RuntimeError('unreachable'), /never reached \("unreachable"\): a null pointer used/],
    [new WebAssembly.RuntimeError('unreachable executed'), /never reached/],
    [new WebAssembly.RuntimeError('memory access out of bounds'), /memory out of bounds/],
    [new WebAssembly.RuntimeError('index out of bounds'), /memory out of bounds/],
    [new WebAssembly.RuntimeError('null function or function signature mismatch'), /null or wrong function pointer/],
    [new WebAssembly.RuntimeError('indirect call to null'), /null or wrong function pointer/],
    [new WebAssembly.RuntimeError('divide by zero'), /divided an integer by zero/],
    [new WebAssembly.RuntimeError('integer overflow'), /an integer overflowed \(integer overflow\)/],
    [new RangeError('Maximum call stack size exceeded'), /ran out of stack/],
    [new Error('too much recursion'), /ran out of stack/],
    [abort, /called abort\(\)/],
  ];
  for (const [error, words] of cases) {
    const text = faultText(error, '');
    assert.match(text, words, error.message);
    assert.match(text, /^The program stopped: .*\. Fix it and press Run\.$/);
  }
});

test("names the functions it was in, innermost first, up to main, from Chromium's and Firefox's stacks", () => {
  const error = new WebAssembly.RuntimeError('unreachable');
  const chromium = [
    'RuntimeError: unreachable',
    '    at Scene::AdvanceRed(float&, float&) (wasm://wasm/0a1b:wasm-function[12]:0x1a2)',
    '    at main (wasm://wasm/0a1b:wasm-function[10]:0x3f0)',
    '    at main (wasm://wasm/0a1b:wasm-function[10]:0x3f0)',
    '    at callMain (http://x/program-cxx.js:1:2)',
  ].join('\n');
  const firefox = [
    'Scene::AdvanceRed(float&, float&)@http://x/program-cxx.js line 1 > WebAssembly.instantiate:wasm-function[12]:0x1a2',
    'main@http://x/program-cxx.js line 1 > WebAssembly.instantiate:wasm-function[10]:0x3f0',
    'callMain@http://x/program-cxx.js:1:2',
  ].join('\n');
  for (const stack of [chromium, firefox])
    assert.match(faultText(error, stack), /, in Scene::AdvanceRed\(float&, float&\), called from main\. Fix it/);
  assert.doesNotMatch(faultText(error, 'Error\n    at callMain (x.js:1:2)'), /, in /, 'a stack with no wasm frame');
});

test('names the C++ type thrown, from the stopped program’s memory', () => {
  // The loader's helpers, as a stopped program leaves them: the exception's
  // type_info at 64, whose name (at 68) points at 100.
  const name = 'St13runtime_error\0';
  const heap = new Uint8Array(256);
  new DataView(heap.buffer).setUint32(68, 100, true);
  heap.set(new TextEncoder().encode(name), 100);
  Object.assign(globalThis, {
    HEAPU32: new Uint32Array(heap.buffer),
    UTF8ToString: (at) => new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at))),
    ExceptionInfo: function ExceptionInfo() {
      this.get_type = () => 64;
    },
  });
  try {
    const thrown = Object.assign(new Error('5247120'), { quilvaneThrown: 5247120 });
    assert.match(faultText(thrown, ''), /threw a C\+\+ exception \(std::runtime_error\), and the page does not catch/);
    heap.set(new TextEncoder().encode('N5Scene9BadCornerE\0'), 100);
    assert.match(faultText(thrown, ''), /\(Scene::BadCorner\)/);
  } finally {
    for (const helper of ['HEAPU32', 'UTF8ToString', 'ExceptionInfo']) delete globalThis[helper];
  }
  // Without the helpers: the exception, unnamed.
  const thrown = Object.assign(new Error('1'), { quilvaneThrown: 1 });
  assert.match(faultText(thrown, ''), /threw a C\+\+ exception, and the page/);
});
