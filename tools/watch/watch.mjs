// node tools/watch/watch.mjs BUILD [--pictures] -- TARGET...: the watch that
// ./scripts/run.sh --watch starts, from the top of the tree, once it has built
// TARGETs into BUILD. It runs the program and starts it again at each save: a
// save under res/ starts it on the saved file, one under src/ or platform/ (or
// of a CMake file) rebuilds the TARGETs first; a build that fails says why and
// the last program runs on. The program's output (both streams, in the order
// written) goes through quilvane-fold, which shows a repeated line once, with a
// count. With --pictures (on a virtual display) each start saves a picture of
// the window under BUILD/watch/. Ctrl+C, a closed terminal or a kill ends the
// watch and all it started.
//
// Saves come from chokidar (Debian's node-chokidar, else npm's). Saves made
// while the program starts or builds wait their turn: none is lost.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, statSync, utimesSync } from 'node:fs';
import { createRequire } from 'node:module';
import { constants } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sayChanges, whatChanged } from './changes.mjs';

const args = process.argv.slice(2);
const split = args.indexOf('--');
const [buildDir, ...options] = split < 0 ? args : args.slice(0, split);
const targets = split < 0 ? [] : args.slice(split + 1);
if (!buildDir || targets.length === 0) {
  console.error('usage: node tools/watch/watch.mjs BUILD [--pictures] -- TARGET...');
  process.exit(2);
}
const pictures = options.includes('--pictures');
const lib = fileURLToPath(new URL('../../scripts/lib.sh', import.meta.url));
const bin = (name) => join(buildDir, 'bin', name);

// Debian's node-chokidar is found by NODE_PATH, which ./scripts/run.sh sets.
function loadChokidar() {
  try {
    return createRequire(import.meta.url)('chokidar');
  } catch {
    console.error(
      'The watch needs chokidar: Debian\'s node-chokidar, or npm\'s ("npm install --no-save chokidar" here)',
    );
    process.exit(2);
  }
}
const chokidar = loadChokidar();

const facts = {
  exists: (path) => existsSync(path),
  tracked: (path) => spawnSync('git', ['ls-files', '--error-unmatch', '--', path], { stdio: 'ignore' }).status === 0,
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program and its folder, while they run.
let program = null;
let fold = null;
let pictureNumber = 0;

// Saves wait while the picture is taken: each start has its own, in order.
async function startProgram() {
  fold = spawn(bin('quilvane-fold'), [], { stdio: ['pipe', 'inherit', 'inherit'] });
  const env = { ...process.env };
  const preload = process.env.QUILVANE_RUN_PRELOAD || process.env.LD_PRELOAD;
  if (preload) env.LD_PRELOAD = preload;
  else delete env.LD_PRELOAD;
  // Both streams into the folder's one pipe, so that their lines keep their order.
  const started = spawn(bin('quilvane'), [], { stdio: ['ignore', fold.stdin, fold.stdin], env });
  // The folder ends with its input, when the program's end closes it: this side lets go of it.
  fold.stdin.destroy();
  program = { child: started, stopping: false, ended: new Promise((resolve) => started.on('exit', resolve)) };
  started.on('exit', (code, signal) => {
    if (program?.child !== started || program.stopping) return;
    program = null;
    // As a shell says it: a signal's end is 128 and its number.
    const status = code ?? 128 + (constants.signals[signal] ?? 0);
    whenFolded().then(() =>
      console.log(`== The program ended (status ${status}); the next save starts it again, Ctrl+C ends the watch.`),
    );
  });
  if (pictures) await takePicture(started.pid);
}

// Until the folder has said its last count.
function whenFolded() {
  const folder = fold;
  fold = null;
  if (!folder || folder.exitCode !== null || folder.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => folder.on('exit', resolve));
}

async function stopProgram() {
  const running = program;
  program = null;
  if (running) {
    running.stopping = true;
    running.child.kill('SIGTERM');
    await running.ended;
  }
  await whenFolded();
}

// A picture of the program's window on the virtual display, a second after it is up.
async function takePicture(pid) {
  const picture = join(buildDir, 'watch', `${(pictureNumber += 1)}.png`);
  mkdirSync(join(buildDir, 'watch'), { recursive: true });
  const window = await output(bin('quilvane-xwin'), ['id', String(pid), '30']);
  if (window === null) return;
  await sleep(1000);
  if ((await output('import', ['-window', window.trim(), picture])) !== null)
    console.log(`Picture of the window: ${picture}`);
}

// A command's standard output, or null when it failed.
function output(command, argv) {
  return new Promise((resolve) => {
    const child = spawn(command, argv, { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    child.stdout.on('data', (chunk) => (text += chunk));
    child.on('error', () => resolve(null));
    child.on('exit', (code) => resolve(code === 0 ? text : null));
  });
}

// The build, as the run command builds (scripts/lib.sh's build_logged: its
// progress every few seconds, and on failure its lines other than progress).
function build() {
  return new Promise((resolve) => {
    const child = spawn(
      'bash',
      [
        '-c',
        'source "$1"; log=$2; shift 2; build_logged "$log" --target "$@"',
        'build',
        lib,
        join(buildDir, 'run-build.log'),
        ...targets,
      ],
      { stdio: 'inherit', env: { ...process.env, QUILVANE_BUILD_DIR: buildDir } },
    );
    child.on('exit', (code) => resolve(code === 0));
  });
}

// The objects a build wrote since `since` are dated then. A source saved during
// the build may have been read by the compiler before the save, yet be older
// than the object it went into, and make would skip it at the next build;
// dated at the build's start, every such object is older than the save, and
// the next build (that save's) makes it again.
function dateObjectsBack(since) {
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.o') && statSync(path).mtimeMs > since)
        utimesSync(path, since / 1000, since / 1000);
    }
  };
  walk(buildDir);
}

// The saves, as they come; next() waits for one, then takes those that follow
// at once (one save is often several events: a write, a rename).
const saves = [];
let wake = null;
async function nextSave() {
  while (saves.length === 0) await new Promise((resolve) => (wake = resolve));
  let seen;
  do {
    seen = saves.length;
    await sleep(50);
  } while (saves.length > seen);
  return saves.splice(0);
}

const folders = ['res', 'src', 'platform', 'cmake'].filter((folder) => existsSync(folder));
const onPath = (path) => {
  saves.push(path.split('\\').join('/'));
  wake?.();
};
// The folders, and the CMake files of the top folder, which an editor may
// replace on save (so the folder is watched, not the files).
const watchers = [
  chokidar.watch(folders, { ignoreInitial: true }),
  chokidar.watch('.', { ignoreInitial: true, depth: 0 }),
];
for (const watcher of watchers) for (const event of ['add', 'change', 'unlink']) watcher.on(event, onPath);

let ending = false;
async function end(status) {
  if (ending) return;
  ending = true;
  await Promise.all(watchers.map((watcher) => watcher.close()));
  await stopProgram();
  process.exit(status);
}
process.on('SIGINT', () => end(130));
process.on('SIGTERM', () => end(143));
process.on('SIGHUP', () => end(129));

await Promise.all(watchers.map((watcher) => new Promise((resolve) => watcher.on('ready', resolve))));
console.log(
  `Watching ${folders.map((f) => `${f}/`).join(' ')} and the CMake files: each save starts the program again (Ctrl+C ends the watch).`,
);
await startProgram();
for (;;) {
  const { changed, rebuild } = whatChanged(await nextSave(), facts);
  if (changed.length === 0) continue;
  const what = sayChanges(changed, facts.exists);
  if (rebuild) {
    const started = Date.now();
    const built = await build();
    dateObjectsBack(started);
    if (!built) {
      console.log(`== ${what}: the build failed (above); the last program runs on until the next save.`);
      continue;
    }
    const tenths = Math.floor((Date.now() - started) / 100);
    await stopProgram();
    console.log(`== ${what}, rebuilt in ${Math.floor(tenths / 10)}.${tenths % 10} s: the program starts again`);
  } else {
    await stopProgram();
    console.log(`== ${what}: the program starts again`);
  }
  await startProgram();
}
