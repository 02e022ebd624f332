// The page's C++ build, in a Worker of its own (bundled by esbuild into
// cxx/compile-worker.js): a visitor's src/Scene.h and src/Main.cpp compiled by
// Clang for WebAssembly (@yowasp/clang) against emscripten's headers and a
// precompiled header, linked by LLD with em++'s own flags against the
// program's other units and emscripten's libraries (sysroot.pack, made by
// web/cxx-pack.mjs), and made ready for the loader (program-cxx.js) by
// Binaryen: the steps em++ runs after its link, Asyncify for the frame loop,
// and a call into the page's watchdog on each function and loop.
//
// A record's build (traced: true) is the same edit against src/ traced and the
// recorder (frame.pack, fetched on the first one), unoptimised with its line
// tables, and not rewritten after its link: it runs once, to its first frame
// (program-frame-cxx.js), and each byte offset of its stack is the one its
// line tables name, which it is handed as a table (lines).
//
// Messages in: { id, files: { 'src/Scene.h': text, ... }, traced }.
// Out: { progress: { step, bytes, totalBytes } },
//      { id, wasm, log, diagnostics, lines? }  built (wasm transferred), or
//      { id, failed: reason, log, diagnostics }.
import { useManifest } from './cxx-cache.mjs';
import { commands, runLLVM } from '@yowasp/clang';
import { compileFailure, diagnosticsOf } from './cxx-diagnostics.mjs';
import { includeSteps, kEditable, kUnrunnableHeaders, precompiledPlan, unpackFiles } from './cxx-files.mjs';
import { lineTable, withExports, withoutModuleName } from './wasm-lines.mjs';

function progress(step, bytes = 0, totalBytes = 0) {
  self.postMessage({ progress: { step, bytes, totalBytes } });
}

// What the visitor should hear of the cache since the last build's answer.
let notes = [];

// The toolchain and its files, fetched once (from the browser's cache when it has them).
let toolchain = null;
function loadToolchain() {
  if (toolchain) return toolchain;
  // Once a fetch has failed, the others of the same try say no more: its reason stays.
  const attempt = { failed: false };
  toolchain = (async () => {
    const answer = await fetch('manifest.json', { cache: 'no-cache' });
    if (!answer.ok)
      throw new Error('manifest.json could not be loaded (' + answer.status + ' ' + answer.statusText + ')');
    const manifest = await answer.json();
    // What a Run fetches (the record's pack comes only with a record's build;
    // this Worker's own file came before it),
    // counted in the bytes that travel: each file's compressed size once its
    // answer says it (the manifest's estimate before), none for one the cache has.
    const counts = new Map(
      Object.entries(manifest)
        .filter(([name]) => name !== kFramePack && name !== self.location.pathname.split('/').pop())
        .map(([name, file]) => [name, { travelled: 0, travelling: file.gzipBytes ?? file.bytes, fromCache: false }]),
    );
    const sum = (key) => [...counts.values()].reduce((total, count) => total + count[key], 0);
    let compiling = false;
    const note = (text) => notes.push(text);
    useManifest(
      manifest,
      (name, count) => {
        if (attempt.failed || !counts.has(name)) return;
        counts.set(name, count);
        const travelling = sum('travelling');
        if (sum('travelled') < travelling) {
          progress('Fetching the compiler', sum('travelled'), travelling);
        } else if (!compiling && [...counts.values()].every((c) => c.fromCache || c.travelled === c.travelling)) {
          // The bytes are here; the browser compiles the compiler's own WebAssembly now.
          compiling = true;
          progress('Starting the compiler (the browser compiles its WebAssembly)');
        }
      },
      note,
    );
    progress('Fetching the compiler', 0, sum('travelling'));
    const [pack, binaryenSource, served] = await Promise.all([
      fetch('sysroot.pack').then((response) => response.arrayBuffer()),
      fetch('binaryen.js').then((response) => response.text()),
      servedBy('program-cxx.js'),
      // Fetches Clang's own files without running it.
      commands['clang++'](null, {}, { fetchProgress: () => {} }),
    ]);
    // Binaryen's module, from the cached text rather than the network.
    const binaryenUrl = URL.createObjectURL(new Blob([binaryenSource], { type: 'text/javascript' }));
    const binaryen = (await import(binaryenUrl)).default;
    URL.revokeObjectURL(binaryenUrl);
    const { index, tree } = unpackFiles(pack);
    served.names.add('log_execution');
    return { index, tree, binaryen, served };
  })();
  toolchain.catch(() => {
    // The next Run fetches again what is missing.
    attempt.failed = true;
    toolchain = null;
  });
  return toolchain;
}

// What a loader beside the page serves: the imports it gives, less the stubs
// emscripten made for a function its libraries define only for other settings.
// (emscripten 3.1.6 names them asmLibraryArg, later ones wasmImports.)
async function servedBy(name) {
  const response = await fetch('../' + name, { cache: 'no-cache' });
  if (!response.ok) throw new Error(name + ' could not be loaded (' + response.status + ')');
  const loader = await response.text();
  const imports = loader.match(/(?:asmLibraryArg|wasmImports)\s*=\s*\{([^}]*)\}/);
  if (!imports) throw new Error(name + ' is not the loader this page was built with');
  const stubs = new Set([...loader.matchAll(/missing function: ([A-Za-z0-9_$]+)/g)].map((match) => match[1]));
  const names = new Set(
    [...imports[1].matchAll(/"?([A-Za-z0-9_$]+)"?\s*:/g)].map((match) => match[1]).filter((n) => !stubs.has(n)),
  );
  return { names, stubs };
}

// The record's build: its pack laid over the compiler's files, and its loader's imports.
const kFramePack = 'frame.pack';
let frameParts = null;
function loadFrameParts() {
  if (frameParts) return frameParts;
  frameParts = (async () => {
    progress('Fetching the recorder');
    const [pack, served] = await Promise.all([
      fetch(kFramePack).then((response) => {
        if (!response.ok) throw new Error(kFramePack + ' could not be loaded (' + response.status + ')');
        return response.arrayBuffer();
      }),
      servedBy('program-frame-cxx.js'),
    ]);
    return { ...unpackFiles(pack), served };
  })();
  frameParts.catch(() => {
    frameParts = null;
  });
  return frameParts;
}

// TREE with OVER's files put in (a folder of both holds both's files).
function laidOver(tree, over) {
  const both = { ...tree };
  for (const [name, entry] of Object.entries(over)) {
    const folder = both[name] && !(both[name] instanceof Uint8Array) && !(entry instanceof Uint8Array);
    both[name] = folder ? laidOver(both[name], entry) : entry;
  }
  return both;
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

// A file of the compiler's tree as text (an edited one is text already); null if none.
function textOf(files, name) {
  let at = files;
  for (const part of name.split('/')) at = at && !(at instanceof Uint8Array) ? at[part] : undefined;
  if (at === undefined || (typeof at !== 'string' && !(at instanceof Uint8Array))) return null;
  return typeof at === 'string' ? at : new TextDecoder().decode(at);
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
function compileArguments(index, unit, object, usePch = true) {
  const forced = index.forcedHeader ? ['-include', index.forcedHeader] : [];
  return [
    ...index.compileFlags,
    ...(usePch ? ['-include-pch', index.pch] : []),
    ...forced,
    '-fno-color-diagnostics',
    '-c',
    unit,
    '-o',
    object,
  ];
}
async function compilerCommand(index, files, unit, object, usePch) {
  const key = (usePch ? index.pch : 'no pch') + ' ' + unit;
  if (!compilerCommands.has(key)) {
    const { said } = await run('llvm', ['clang++', '-###', ...compileArguments(index, unit, object, usePch)], files);
    const lines = said.split('\n').filter((line) => line.startsWith(' "'));
    if (lines.length !== 1) return null;
    const words = [...lines[0].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((match) => match[1].replace(/\\(.)/g, '$1'));
    compilerCommands.set(key, words[0] === '' ? words.slice(1) : words);
  }
  return compilerCommands.get(key);
}

// CHANGED: the files the visitor changed (an error elsewhere may follow from theirs).
async function build(id, edited, traced, changed = kEditable) {
  // Each step's milliseconds, for the benchmark.
  let mark = performance.now();
  const lap = () => {
    const now = performance.now();
    const ms = now - mark;
    mark = now;
    return ms;
  };
  const plain = await loadToolchain();
  const frame = traced ? await loadFrameParts() : null;
  const { binaryen } = plain;
  const { index, served } = frame || plain;
  const files = frame ? laidOver(plain.tree, frame.tree) : { ...plain.tree };
  files.src = { ...files.src };
  for (const name of kEditable) files.src[name.slice('src/'.length)] = edited[name];
  let log = '';
  const diagnostics = [];
  const objects = [];
  const times = { toolchain: lap() };
  for (const unit of kEditable.filter((name) => name.endsWith('.cpp'))) {
    progress('Compiling ' + unit);
    const object = unit.slice('src/'.length).replace(/\.cpp$/, '.o');
    // As the desktop's compiler sees it: no header the page cannot run, and the
    // precompiled headers only where they hide no include the unit lacks.
    const steps = includeSteps(unit, (name) => textOf(files, name));
    const refused = steps
      .filter((step) => step.header && kUnrunnableHeaders.includes(step.header) && changed.includes(step.by))
      .map((step) => ({
        file: step.by,
        line: step.line,
        column: 1,
        severity: 'error',
        message:
          '<' +
          step.header +
          '> cannot run in the page: its program has one thread (its WebAssembly build has no threads),' +
          ' though the desktop build runs it',
      }));
    const plan = precompiledPlan(steps, changed, index.pchHeaders);
    for (const check of refused.length || traced ? [] : plan.checks) {
      progress('Checking ' + check.file + ' as the desktop compiles it');
      const checked = await run(
        'clang++',
        [...index.compileFlags, '-fno-color-diagnostics', '-fsyntax-only', '-x', 'c++', 'check.cpp'],
        { ...files, 'check.cpp': check.text },
      );
      if (!checked.out) {
        log += checked.said;
        diagnostics.push(...diagnosticsOf(checked.said).filter((d) => d.file === check.file));
      }
    }
    if (refused.length || diagnostics.some((d) => d.severity === 'error')) {
      const failure = compileFailure([...refused, ...diagnostics], changed, log);
      return { id, failed: failure.status, log, diagnostics: failure.diagnostics };
    }
    const command = await compilerCommand(index, files, unit, object, plan.usePch);
    const compiled = command
      ? await run('llvm', command, files)
      : await run('clang++', compileArguments(index, unit, object, plan.usePch), files);
    log += compiled.said;
    diagnostics.push(...diagnosticsOf(compiled.said));
    if (!compiled.out && traced) {
      return { id, failed: "The recorder's build of the program did not compile: " + firstError(compiled.said), log };
    }
    if (!compiled.out) {
      const failure = compileFailure(diagnostics, changed, compiled.said);
      return { id, failed: failure.status, log, diagnostics: failure.diagnostics };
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
      ...index.linked,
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
  const missing = WebAssembly.Module.imports(module).filter((i) => i.kind === 'function' && !served.names.has(i.name));
  if (missing.length) {
    const words = [];
    for (const { name } of missing) {
      if (served.stubs.has(name) || /^(gl|glfw|glew)[A-Z]/.test(name)) {
        words.push(name + ' is not a call the page can serve: emscripten has no ' + name + ' for WebGL2 and GLFW 3');
      } else {
        words.push((await demangled(name)) + ' is declared but defined nowhere (the link found no definition)');
      }
    }
    return { id, failed: 'The program did not link: ' + words.join('; ') + '.', log, diagnostics };
  }

  if (traced) {
    const exported = withExports(linked.out['program.wasm'], {
      main: ['main', '__main_argc_argv'],
      drop: /^__em_js__/,
    });
    if (!exported) return { id, failed: 'The program has no main function.', log, diagnostics };
    const wasm = withoutModuleName(exported);
    const lines = lineTable(wasm);
    times.prepare = lap();
    return { id, wasm, log, diagnostics, times, lines };
  }

  progress('Preparing the frame loop (Asyncify)');
  // The functions' names stay in what Binaryen writes: a fault of the program names where it was.
  binaryen.setDebugInfo(true);
  const optimised = binaryen.readBinary(withoutModuleName(linked.out['program.wasm']));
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

// The first error line of a tool's words.
function firstError(said) {
  return said.split('\n').find((l) => /error:/.test(l)) || said.trim().split('\n')[0] || 'it said no more';
}

self.onmessage = async (event) => {
  const { id, files, warm, traced, changed } = event.data;
  let result;
  try {
    if (warm) {
      await loadToolchain();
      return;
    }
    result = await build(id, files, traced, changed);
  } catch (error) {
    const message = String((error && error.message) || error);
    // Chromium's words for a stack that ran out, and Firefox's: a RangeError there, as running out of memory is.
    const outOfStack = /Maximum call stack size exceeded|too much recursion/i.test(message);
    const outOfMemory = !outOfStack && (error instanceof RangeError || /memory/i.test(message));
    result = {
      id,
      failed: outOfStack
        ? "The compiler ran out of the browser's stack on this C++ (templates or constexpr that recurse" +
          ' deeply, say, which Clang on a desktop takes): make it shallower, and press Run again.'
        : outOfMemory
          ? 'The compiler ran out of memory (' +
            message +
            '): close other tabs, or' +
            ' reload the page, and press Run again.'
          : message,
      log: '',
      diagnostics: [],
    };
  }
  result.notes = notes;
  notes = [];
  if (result.wasm) self.postMessage(result, [result.wasm.buffer]);
  else self.postMessage(result);
};
