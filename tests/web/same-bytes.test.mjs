// Two clones in folders of different length build the same page: the tree is
// copied into a folder whose path is longer than this one's, built there as
// ./scripts/web.sh builds it, and every file under its build-web/page is held
// to this build's, byte for byte. Skipped (77) without the page's build
// (QUILVANE_WEB_DIR; ./scripts/web.sh makes it).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = process.env.QUILVANE_WEB_DIR || '';
if (!webDir || !fs.existsSync(path.join(webDir, 'page', 'index.html'))) {
  console.log('no web build: ./scripts/web.sh builds it and runs this');
  process.exit(77);
}

// Every file under FOLDER, by its path there, sorted.
function filesUnder(folder) {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.parentPath, entry.name)))
    .sort();
}

// Where two files' bytes first differ, with the text around it, for the failure.
function firstDifference(a, b) {
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) ++at;
  const around = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 40), at + 40).toString('latin1'));
  return `byte ${at}: ${around(a)} against ${around(b)}`;
}

test('a clone in a folder of another length builds the same bytes into build-web/page', { timeout: 900000 }, () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-same-bytes-'));
  try {
    // Longer than this tree's path, whatever it is.
    const copy = path.join(work, 'x'.repeat(Math.max(8, root.length - work.length + 8)), 'tree');
    const copied = spawnSync('bash', ['-c', 'source "$1/scripts/lib.sh" && copy_work_tree "$2"', 'bash', root, copy], {
      encoding: 'utf8',
    });
    assert.equal(copied.status, 0, copied.stderr);
    // The packages as this tree has them (web.sh then installs nothing), linked.
    const linked = spawnSync('cp', ['-al', path.join(root, 'node_modules'), path.join(copy, 'node_modules')]);
    if (linked.status !== 0)
      fs.cpSync(path.join(root, 'node_modules'), path.join(copy, 'node_modules'), { recursive: true });
    // The link to the source, as this build was given it.
    const cache = fs.readFileSync(path.join(webDir, 'cmake', 'CMakeCache.txt'), 'utf8');
    const sourceUrl = /^QUILVANE_SOURCE_URL:[A-Z]+=(.*)$/m.exec(cache)?.[1] ?? '';
    const built = spawnSync(path.join(copy, 'scripts', 'web.sh'), ['build'], {
      cwd: copy,
      env: { ...process.env, QUILVANE_SOURCE_URL: sourceUrl },
      encoding: 'utf8',
      maxBuffer: 1 << 26,
    });
    assert.equal(built.status, 0, 'the copy did not build: ' + built.stdout + built.stderr);

    const ours = fs.realpathSync(path.join(webDir, 'page'));
    const theirs = fs.realpathSync(path.join(copy, 'build-web', 'page'));
    const files = filesUnder(ours);
    assert.deepEqual(filesUnder(theirs), files, 'the two builds made other files');
    const differ = files
      .map((file) => [file, fs.readFileSync(path.join(ours, file)), fs.readFileSync(path.join(theirs, file))])
      .filter(([, a, b]) => !a.equals(b))
      .map(([file, a, b]) => `${file}, at ${firstDifference(a, b)}`);
    assert.deepEqual(differ, [], `${root} and ${copy} built other bytes`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
