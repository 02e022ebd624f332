// The page's C++ build, in a Worker of its own (bundled by esbuild into
// cxx/compile-worker.js): a visitor's src/Scene.h and src/Main.cpp compiled by
// Clang for WebAssembly (@yowasp/clang) against emscripten's headers and a
// precompiled header, linked by LLD with em++'s own flags against the
// program's other units and emscripten's libraries (sysroot.pack, made by
// web/cxx-pack.mjs), and made ready for the loader (program-cxx.js) by
// Binaryen: the steps em++ runs after its link, Asyncify for the frame loop,
// and a call into the page's watchdog on each function and loop.
//
// Messages in: { id, files: { 'src/Scene.h': text, ... } }.
// Out: { progress: { step, bytes, totalBytes } },
//      { id, wasm, log, diagnostics }  built (wasm transferred), or
//      { id, failed: reason, log, diagnostics }.
import { useManifest } from './cxx-cache.mjs';
import { commands, runLLVM } from '@yowasp/clang';
import { kEditable, unpackFiles } from './cxx-files.mjs';

// The diagnostics of Clang and LLD that name a file of the visitor's: marks in the editor.
const kDiagnostic = /^(src\/[A-Za-z0-9_.]+):(\d+):(\d+): (error|warning|note): (.*)$/;

function progress(step, bytes = 0, totalBytes = 0) {
  self.postMessage({ progress: { step, bytes, totalBytes } });
}

// The toolchain and its files, fetched once (from the browser's cache when it has them).
let toolchain = null;
function loadToolchain() {
  if (toolchain) return toolchain;
  toolchain = (async () => {
    const answer = await fetch('manifest.json', { cache: 'no-cache' });
    if (!answer.ok)
      throw new Error('manifest.json could not be loaded (' + answer.status + ' ' + answer.statusText + ')');
    const manifest = await answer.json();
    const totalBytes = Object.values(manifest).reduce((sum, file) => sum + file.bytes, 0);
    const done = {};
    useManifest(manifest, (name, bytes) => {
      done[name] = bytes;
      progress(
        'Fetching the compiler',
        Object.values(done).reduce((a, b) => a + b, 0),
        totalBytes,
      );
    });
    progress('Fetching the compiler', 0, totalBytes);
    const [pack, binaryenSource, loader] = await Promise.all([
      fetch('sysroot.pack').then((response) => response.arrayBuffer()),
      fetch('binaryen.js').then((response) => response.text()),
      fetch('../program-cxx.js', { cache: 'no-cache' }).then((response) => {
        if (!response.ok) throw new Error('program-cxx.js could not be loaded (' + response.status + ')');
        return response.text();
      }),
      // Fetches Clang's own files without running it.
      commands['clang++'](null, {}, { fetchProgress: () => {} }),
    ]);
    // Binaryen's module, from the cached text rather than the network.
    const binaryenUrl = URL.createObjectURL(new Blob([binaryenSource], { type: 'text/javascript' }));
    const binaryen = (await import(binaryenUrl)).default;
    URL.revokeObjectURL(binaryenUrl);
    const { index, tree } = unpackFiles(pack);
    // What the loader serves: the imports it gives, less the stubs emscripten
    // made for a function its libraries define only for other settings.
    // (emscripten 3.1.6 names them asmLibraryArg, later ones wasmImports.)
    const imports = loader.match(/(?:asmLibraryArg|wasmImports)\s*=\s*\{([^}]*)\}/);
    if (!imports) throw new Error('program-cxx.js is not the loader this page was built with');
    const stubs = new Set([...loader.matchAll(/missing function: ([A-Za-z0-9_$]+)/g)].map((match) => match[1]));
    const served = new Set(
      [...imports[1].matchAll(/"?([A-Za-z0-9_$]+)"?\s*:/g)].map((match) => match[1]).filter((name) => !stubs.has(name)),
    );
    served.add('log_execution');
    return { index, tree, binaryen, served, stubs };
  })();
  toolchain.catch(() => {
    toolchain = null;
  });
  return toolchain;
}

// Runs one tool (a name of @yowasp/clang's commands, or LLVM's own command
// line); its words, and its files when it succeeded.
async function run(tool, args, files) {
  let said = '';
  const sink = (bytes) => {
    if (bytes) said += new TextDecoder().decode(bytes);
  };
  try {
    const options = { stdout: sink, stderr: sink, fetchProgress: () => {} };
    const out = await (tool === 'llvm' ? runLLVM(args, files, options) : commands[tool](args, files, options));
    return { out, said };
  } catch (error) {
    if (error.code === undefined) throw error;
    return { out: null, said };
  }
}

function diagnosticsOf(said) {
  const found = [];
  for (const line of said.split('\n')) {
    const match = kDiagnostic.exec(line);
    if (match)
      found.push({
        file: match[1],
        line: Number(match[2]),
        column: Number(match[3]),
        severity: match[4],
        message: match[5],
      });
  }
  return found;
}

// A name as C++ writes it (c++filt), for a symbol the link found nowhere.
async function demangled(name) {
  if (!name.startsWith('_Z')) return name;
  const { said } = await run('c++filt', [name], {});
  return said.trim() || name;
}

// The compiler's own command for a unit (what `clang++ -###` prints), asked
// once: each Run then starts the compiler once rather than its driver too.
const compilerCommands = new Map();
// The driver's arguments that compile UNIT into OBJECT.
function compileArguments(index, unit, object) {
  return [...index.compileFlags, '-include-pch', 'quilvane.pch', '-fno-color-diagnostics', '-c', unit, '-o', object];
}
async function compilerCommand(index, files, unit, object) {
  if (!compilerCommands.has(unit)) {
    const { said } = await run('llvm', ['clang++', '-###', ...compileArguments(index, unit, object)], files);
    const lines = said.split('\n').filter((line) => line.startsWith(' "'));
    if (lines.length !== 1) return null;
    const words = [...lines[0].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((match) => match[1].replace(/\\(.)/g, '$1'));
    compilerCommands.set(unit, words[0] === '' ? words.slice(1) : words);
  }
  return compilerCommands.get(unit);
}

async function build(id, edited) {
  // Each step's milliseconds, for the benchmark.
  let mark = performance.now();
  const lap = () => {
    const now = performance.now();
    const ms = now - mark;
    mark = now;
    return ms;
  };
  const { index, tree, binaryen, served, stubs } = await loadToolchain();
  const files = { ...tree, src: { ...tree.src } };
  for (const name of kEditable) files.src[name.slice('src/'.length)] = edited[name];
  let log = '';
  const diagnostics = [];
  const objects = [];
  const times = { toolchain: lap() };
  for (const unit of kEditable.filter((name) => name.endsWith('.cpp'))) {
    progress('Compiling ' + unit);
    const object = unit.slice('src/'.length).replace(/\.cpp$/, '.o');
    const command = await compilerCommand(index, files, unit, object);
    const compiled = command
      ? await run('llvm', command, files)
      : await run('clang++', compileArguments(index, unit, object), files);
    log += compiled.said;
    diagnostics.push(...diagnosticsOf(compiled.said));
    if (!compiled.out) {
      const errors = diagnostics.filter((d) => d.severity === 'error');
      const where = [...new Set(errors.map((d) => d.file))].join(' and ') || unit;
      return {
        id,
        failed:
          'The C++ did not compile: ' +
          (errors.length || 'an') +
          (errors.length === 1 ? ' error' : ' errors') +
          ' in ' +
          where +
          ' (marked in the editor).',
        log,
        diagnostics,
      };
    }
    files[object] = compiled.out[object];
    objects.push(object);
  }
  times.compile = lap();
  progress('Linking');
  const linked = await run(
    'wasm-ld',
    [
      ...index.linkFlags,
      '-o',
      'program.wasm',
      ...objects,
      'lib/libquilvane_gl.a',
      ...index.libraries.map((library) => 'lib/' + library),
    ],
    files,
  );
  log += linked.said;
  if (!linked.out) {
    return {
      id,
      failed:
        'The program did not link: ' +
        (linked.said.split('\n').find((l) => /error:/.test(l)) || 'LLD said no more') +
        '.',
      log,
      diagnostics,
    };
  }
  times.link = lap();

  // Each function the program calls must be one the loader serves.
  const module = new WebAssembly.Module(linked.out['program.wasm']);
  const missing = WebAssembly.Module.imports(module).filter((i) => i.kind === 'function' && !served.has(i.name));
  if (missing.length) {
    const words = [];
    for (const { name } of missing) {
      if (stubs.has(name) || /^(gl|glfw|glew)[A-Z]/.test(name)) {
        words.push(name + ' is not a call the page can serve: emscripten has no ' + name + ' for WebGL2 and GLFW 3');
      } else {
        words.push((await demangled(name)) + ' is declared but defined nowhere (the link found no definition)');
      }
    }
    return { id, failed: 'The program did not link: ' + words.join('; ') + '.', log, diagnostics };
  }

  progress('Preparing the frame loop (Asyncify)');
  const optimised = binaryen.readBinary(linked.out['program.wasm']);
  try {
    optimised.setFeatures(binaryen.Features.MVP | binaryen.Features.MutableGlobals);
    optimised.runPasses(['log-execution']);
    // As em++ runs after its link: dynCall_* for the loader, and no 64-bit integers across to JavaScript.
    optimised.runPasses(['generate-dyncalls', 'legalize-js-interface']);
    // The frame loop blocks in glfwSwapBuffers, which the loader suspends (web/swap.js).
    binaryen.setPassArgument('asyncify-imports', 'env.glfwSwapBuffers');
    // An empty value would be taken as not set.
    binaryen.setPassArgument('asyncify-ignore-indirect', '1');
    optimised.runPasses(['asyncify']);
    // The loader calls main(argc, argv) by that name.
    const names = [];
    for (let i = 0; i < optimised.getNumExports(); ++i)
      names.push(binaryen.getExportInfo(optimised.getExportByIndex(i)));
    if (!names.some((e) => e.name === 'main')) {
      const entry = names.find((e) => e.name === '__main_argc_argv');
      if (!entry) return { id, failed: 'The program has no main function.', log, diagnostics };
      optimised.addFunctionExport(entry.value, 'main');
    }
    for (const e of names.filter((e) => e.name.startsWith('__em_js__'))) optimised.removeExport(e.name);
    const wasm = optimised.emitBinary();
    times.prepare = lap();
    return { id, wasm, log, diagnostics, times };
  } finally {
    optimised.dispose();
  }
}

self.onmessage = async (event) => {
  const { id, files, warm } = event.data;
  let result;
  try {
    if (warm) {
      await loadToolchain();
      return;
    }
    result = await build(id, files);
  } catch (error) {
    const outOfMemory = error instanceof RangeError || /memory/i.test(String(error && error.message));
    result = {
      id,
      failed: outOfMemory
        ? 'The compiler ran out of memory (' +
          error.message +
          '): close other tabs, or' +
          ' reload the page, and press Run again.'
        : String((error && error.message) || error),
      log: '',
      diagnostics: [],
    };
  }
  if (result.wasm) self.postMessage(result, [result.wasm.buffer]);
  else self.postMessage(result);
};
