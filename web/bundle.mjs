// node web/bundle.mjs OUT BUILD GRAPH: the page's scripts, bundled by esbuild into
// OUT with one set of settings: the editor, the Frame panel and the C++
// compiler's worker, as modules; the page's controller and the program's
// window as classic scripts (a page opened from a file loads no module, and
// must still say why it cannot run; the program's frame has an origin of its
// own, and a module it loaded would need the server's leave to cross origins). BUILD is the page's CMake
// build folder, which holds the modules it makes (sources.js: src/ as the Frame
// panel shows it; shader.js: the shipped shader file, for Reset; examples.js:
// the README's first changes, web/examples.mjs).
//
// It writes GRAPH.json, esbuild's metafile (each bundle and the files it was
// made of), GRAPH.txt, the same for a reader, with each file's bytes, and GRAPH.d, the same as a Makefile's dependencies, which CMake
// reads (DEPFILE): a bundle is made again when any file it was made of
// changes, and the build lists none by hand.
import { analyzeMetafile, build } from 'esbuild';
import { writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// The graph names each file from the top of the tree (web/editor.js).
const root = resolve(here, '..');

// Each bundle: its name in OUT (without .js), and the module it starts from;
// then the classic scripts'.
export const kBundles = {
  editor: 'editor.js',
  frame: 'frame.js',
  'cxx/compile-worker': 'compile-worker.js',
};
export const kScripts = {
  index: 'index.js',
  'program-window': 'program-window.js',
  'frame-stack': 'frame-stack.js',
};

// The settings every bundle is made with (FORMAT 'iife': the classic scripts).
export function settings(out, buildDir, format = 'esm') {
  const bundles = format === 'esm' ? kBundles : kScripts;
  return {
    entryPoints: Object.fromEntries(Object.entries(bundles).map(([name, entry]) => [name, join(here, entry)])),
    outdir: out,
    absWorkingDir: root,
    bundle: true,
    minify: true,
    format,
    target: 'es2020',
    legalComments: 'none',
    logLevel: 'warning',
    // The program's sources and shader file come in as text, and the frame view's stylesheet.
    loader: { '.shader': 'text', '.cpp': 'text', '.h': 'text', '.css': 'text' },
    alias: {
      'quilvane-sources': join(buildDir, 'sources.js'),
      'quilvane-shader': join(buildDir, 'shader.js'),
      'quilvane-examples': join(buildDir, 'examples.js'),
    },
    // The worker's packages reach for node's modules only when they run in node.
    // The Frame panel is a bundle of its own, which the controller loads when
    // first asked for: its import stays one, beside it in OUT.
    external: ['node:*', './frame.js'],
    metafile: true,
  };
}

// One Makefile rule: every bundle, then every file any was made of. (The one
// command makes them all, and CMake's Makefiles read only the rule of a
// command's first output: a rule a bundle would leave the others' inputs out.)
export function depfile(metafile, cwd) {
  const escaped = (path) => resolve(cwd, path).replace(/([ #$])/g, '\\$1');
  const outputs = Object.keys(metafile.outputs).filter((path) => path.endsWith('.js'));
  const inputs = [...new Set(outputs.flatMap((path) => Object.keys(metafile.outputs[path].inputs)))].sort();
  return `${outputs.map(escaped).join(' ')}: ${inputs.map(escaped).join(' \\\n  ')}\n`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [out, buildDir, graph] = process.argv.slice(2);
  if (!out || !buildDir || !graph) {
    console.error('usage: node web/bundle.mjs OUT BUILD GRAPH');
    process.exit(2);
  }
  const results = await Promise.all(
    ['esm', 'iife'].map((format) => build(settings(resolve(out), resolve(buildDir), format))),
  );
  const metafile = {
    inputs: Object.assign({}, ...results.map((result) => result.metafile.inputs)),
    outputs: Object.assign({}, ...results.map((result) => result.metafile.outputs)),
  };
  writeFileSync(`${graph}.json`, `${JSON.stringify(metafile, null, 1)}\n`);
  writeFileSync(`${graph}.txt`, await analyzeMetafile(metafile));
  writeFileSync(`${graph}.d`, depfile(metafile, root));
}
