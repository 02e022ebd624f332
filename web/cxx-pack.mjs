// Made by the web build (web/CMakeLists.txt): what the page's C++ compiler
// needs, in cxx/ of a page folder, so that a visitor's src/Scene.h or
// src/Main.cpp is compiled in their browser (web/compile-worker.js) and
// nothing on the server:
//   sysroot.pack  emscripten's headers, the libraries and the program's other
//                 units as em++ links them, a precompiled header of the GL,
//                 GLFW and standard headers, and the compile and link flags
//                 em++ itself uses (read from `em++ -v`), so the page builds
//                 as em++ would;
//   frame.pack    what a record of an edit adds (fetched only on the first
//                 Inspect of one): the program's units built with every call
//                 traced, the recorder, the header forced into each unit, and
//                 the flags of an unoptimised build with line tables;
//   the toolchain (Clang and LLD for WebAssembly, from @yowasp/clang; Binaryen
//                 for Asyncify), copied as npm installed them;
//   manifest.json each file's bytes and digest, for the progress bar and for
//                 the browser's cache.
// Usage: node cxx-pack.mjs CONFIG, a JSON file the web build writes:
//   { out, nodeModules, emxx, srcDir, packs: [{ name, pch, compileOptions,
//     linkOptions, units: { packName: path }, linked: [packName...],
//     forcedHeader?, keepDebug? }] }
// (the compile options: the project's warnings; a visitor's warnings are no
// errors). A later pack holds only the files the first lacks or has otherwise:
// the Worker lays it over the first.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';
import { includeSteps, packFiles, reachedHeaders, unpackFiles } from './cxx-files.mjs';

if (process.argv.length !== 3) {
  console.error('usage: node cxx-pack.mjs CONFIG.json');
  process.exit(2);
}
const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const { out, nodeModules, emxx, srcDir } = config;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-cxx-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// What em++ runs, from its -v report (a link that fails after wasm-ld still
// reports it): the line that starts with the quoted tool's path.
function runReported(args) {
  const run = spawnSync(emxx, ['-v', ...args], { cwd: scratch, encoding: 'utf8' });
  if (run.error) throw run.error;
  return run.stdout + run.stderr;
}
function commandOf(report, tool) {
  const line = report.split('\n').find((l) => new RegExp('^ ?"[^"]*/' + tool + '[^"/]*" ').test(l));
  if (!line) throw new Error('em++ -v printed no ' + tool + ' line:\n' + report);
  return line
    .trim()
    .match(/"[^"]*"|\S+/g)
    .map((word) => word.replace(/^"(.*)"$/, '$1'))
    .slice(1);
}

const { commands } = await import(pathToFileURL(path.resolve(nodeModules, '@yowasp/clang/gen/bundle.js')).href);
// Clang's files fetched first, quietly (it reports each step on standard output otherwise).
await commands['clang++'](null, {}, { fetchProgress: () => {} });

// One pack's files and index, as em++ would build with its options.
async function makePack(pack) {
  // Compiling: every flag but the input, the output, -c and -v; the sysroot as the page mounts it.
  fs.writeFileSync(path.join(scratch, 'unit.cpp'), 'int unit;\n');
  const compileOptions = pack.compileOptions.filter((option) => option && option !== '-Werror');
  const compileReport = runReported(['-std=c++17', ...compileOptions, '-c', 'unit.cpp', '-o', 'unit.o']);
  let sysroot = '';
  const compileFlags = [];
  for (const flag of commandOf(compileReport, 'clang\\+\\+')) {
    if (['-v', '-c', 'unit.cpp', 'unit.o', '-o'].includes(flag)) continue;
    if (flag.startsWith('--sysroot=')) {
      sysroot = flag.slice('--sysroot='.length);
      compileFlags.push('--sysroot=/sysroot');
      continue;
    }
    compileFlags.push(flag);
  }
  // Clang 22's default features (sign extension, bulk memory) are more than the
  // libraries' and the loader's MVP. And no exceptions: em++'s build has none
  // to catch with (-fignore-exceptions), so a throw or a try is refused where
  // it is written, rather than a throw stopping the program at run time.
  compileFlags.push('-mcpu=mvp', '-fno-exceptions');

  // Linking: a program of this one unit with the pack's link options.
  const linkReport = runReported(['unit.o', '-o', 'linked.js', ...pack.linkOptions]);
  const libraryDirs = [];
  const libraries = [];
  const linkFlags = [];
  const linkArgs = commandOf(linkReport, 'wasm-ld');
  for (let i = 0; i < linkArgs.length; ++i) {
    const arg = linkArgs[i];
    if (arg === '-o') {
      ++i;
      continue;
    }
    if (arg === 'unit.o') continue;
    if (arg.startsWith('-L')) {
      libraryDirs.push(arg.slice(2));
      continue;
    }
    if (arg.startsWith('-l')) {
      libraries.push('lib' + arg.slice(2) + '.a');
      continue;
    }
    // LLD 22 takes no --stack-first with emscripten's global base.
    if (arg === '--stack-first') continue;
    // The line tables stay where the pack keeps them (a record's rows name lines).
    if (pack.keepDebug && (arg === '--strip-debug' || arg === '-S')) continue;
    linkFlags.push(arg);
  }
  linkFlags.push(
    '--no-stack-first',
    // Clang 22 names main(int, char**) __main_argc_argv; the loader calls it either way.
    '--export-if-defined=__main_argc_argv',
  );
  if (!pack.keepDebug) linkFlags.push('--strip-debug');

  const files = {};
  const addTree = (from, as) => {
    for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
      const full = path.join(from, entry.name);
      if (entry.isDirectory()) addTree(full, as + '/' + entry.name);
      else if (entry.isFile()) files[as + '/' + entry.name] = fs.readFileSync(full);
    }
  };
  addTree(path.join(sysroot, 'include'), 'sysroot/include');
  for (const library of libraries) {
    const dir = libraryDirs.find((d) => fs.existsSync(path.join(d, library)));
    if (!dir) throw new Error('em++ links ' + library + ', found in none of ' + libraryDirs.join(', '));
    files['lib/' + library] = fs.readFileSync(path.join(dir, library));
  }
  // The program's units a visitor reads but does not edit, built as the page's,
  // and the headers a unit of the pack is compiled with.
  for (const [name, from] of Object.entries(pack.units)) files[name] = fs.readFileSync(from);
  // The headers as the build has them, for those the edited files include.
  for (const name of fs.readdirSync(srcDir).filter((n) => n.endsWith('.h')))
    files['src/' + name] = fs.readFileSync(path.join(srcDir, name));

  // The precompiled header, by the same Clang the browser runs: the system
  // headers the shipped src/Main.cpp reaches, no more (the Worker uses it only
  // where it hides nothing the desktop would refuse).
  const read = (name) => {
    const file = path.join(srcDir, name.slice('src/'.length));
    return name.startsWith('src/') && fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
  };
  const pchHeaders = reachedHeaders(includeSteps('src/Main.cpp', read));
  files['quilvane.h'] = Buffer.from(pchHeaders.map((name) => '#include <' + name + '>\n').join(''));
  const { tree } = unpackFiles(packFiles(files, {}));
  let said = '';
  let built = null;
  try {
    built = await commands['clang++']([...compileFlags, '-x', 'c++-header', 'quilvane.h', '-o', pack.pch], tree, {
      stderr: (bytes) => {
        if (bytes) said += Buffer.from(bytes).toString();
      },
      fetchProgress: () => {},
    });
  } catch (error) {
    said += error.message;
  }
  if (!built || !built[pack.pch]) {
    console.error('The precompiled header ' + pack.pch + ' was not made (' + compileFlags.join(' ') + '):\n' + said);
    process.exit(1);
  }
  files[pack.pch] = Buffer.from(built[pack.pch]);
  const index = { compileFlags, linkFlags, libraries, linked: pack.linked, pch: pack.pch, pchHeaders };
  if (pack.forcedHeader) index.forcedHeader = pack.forcedHeader;
  return { files, index };
}

fs.mkdirSync(out, { recursive: true });
// The names of the files this writes into OUT.
const made = [];
let first = null;
for (const pack of config.packs) {
  const { files, index } = await makePack(pack);
  if (first) {
    for (const name of Object.keys(files))
      if (first[name] && Buffer.compare(first[name], files[name]) === 0) delete files[name];
  } else {
    first = files;
  }
  fs.writeFileSync(path.join(out, pack.name), packFiles(files, index));
  made.push(pack.name);
}

// The toolchain, as npm installed it.
const clangDir = path.join(nodeModules, '@yowasp/clang/gen');
for (const name of fs.readdirSync(clangDir).filter((n) => /\.(wasm|tar)$/.test(n))) {
  fs.copyFileSync(path.join(clangDir, name), path.join(out, name));
  made.push(name);
}
fs.copyFileSync(path.join(nodeModules, 'binaryen/index.js'), path.join(out, 'binaryen.js'));
made.push('binaryen.js');

// Whether a server gzips the file, as web/serve.mjs decides it (by its type).
const fromModules = createRequire(path.join(path.resolve(nodeModules), 'cxx-pack.js'));
const mime = fromModules('mime-types');
const compressible = fromModules('compressible');
const gzipped = (name) => compressible(mime.lookup(name) || 'application/octet-stream');

// What this made, and nothing else the folder holds (the worker's bundle, which
// the page's build puts beside them, is no file of the pack's).
const manifest = {};
for (const name of made.sort()) {
  const bytes = fs.readFileSync(path.join(out, name));
  manifest[name] = {
    bytes: bytes.length,
    // About what a gzipping server sends (web/serve.mjs gzips at zlib's default level), for the progress bar.
    gzipBytes: gzipped(name) ? zlib.gzipSync(bytes).length : bytes.length,
    sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
  };
}
fs.writeFileSync(path.join(out, 'manifest.json'), JSON.stringify(manifest, null, 1) + '\n');
