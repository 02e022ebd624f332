// The first frames of bench/web/measure.mjs again, in a browser that no driver
// holds (./scripts/web.sh measure runs both). A driver's protocol slows the
// page's script where a visitor's browser does not: with Chromium held over the
// DevTools protocol, emscripten's file system set itself up in about 7 ms, and
// in under 1 ms without. Here the browser is started bare on the first address;
// each page, once it has drawn, tells this script when it reached each of
// measure.mjs's milestones (on the top page's clock) and what it fetched, and is
// sent on to the next, in the same tab, in turn, ROUNDS times each after
// one untimed load of each. Every file is sent no-store, so every load fetches
// its files, and each load is of another site than the last (two addresses of
// the loopback), so it gets a new process: a first visit, as near as a bare
// browser allows. Figures to read, not to pass or fail.
// The loads are undrivenLoads's, which in-turn.mjs --undriven uses too.
//   node undriven.mjs PAGE_FOLDER RAW_FOLDER BROWSER OUT_FOLDER [ROUNDS]
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import mime from 'mime-types';
import { chromiumArgs, firefoxPrefs, isFirefox } from '../../tests/web/browsers.mjs';
import { breakdown, fetched, firstFrameKinds, median, stampMilestones, withFramedPage } from './shared.mjs';

const kLoadSeconds = 60;

// Put first in each page's head, inline as the raw page's own script is (a
// page's policy is let to run it, by its hash): the milestones of any of its
// frames, stamped on the top page as the driven measurement stamps them
// (shared.mjs; the program's frame has an origin of its own, and reaches the
// top only by a message). Once the first draw is in, the top page sends them,
// with the files it fetched, to this script, and goes where the answer says.
function reportDrawn() {
  if (window !== window.top) return;
  let heard = false;
  window.addEventListener('message', (event) => {
    if (heard || !event.data || event.data.type !== 'quilvane-stamp' || event.data.name !== 'first draw') return;
    heard = true;
    setTimeout(() => {
      fetch('/drawn', { method: 'POST', body: JSON.stringify({ ...window.quilvaneStamps, files: fetched() }) })
        .then((answer) => answer.text())
        .then((next) => {
          location.href = next;
        });
    }, 100);
  });
}
const stampScript = `(${stampMilestones})();\n${fetched}\n(${reportDrawn})();\n`;
const stamp = `<script>${stampScript}</script>`;
const stampHash = `'sha256-${crypto.createHash('sha256').update(stampScript).digest('base64')}'`;
const withStamp = (html) =>
  html
    .replace('<head>', '<head>' + stamp)
    .replace(/(http-equiv="Content-Security-Policy" content="[^"]*script-src )/, `$1${stampHash} `);

// Each of KINDS (a name, and its address under one of FOLDERS' prefixes, each
// the path of a folder to serve), loaded as above, ROUNDS times each after one
// untimed load of each, in BROWSER; its profile goes in OUT_FOLDER. What it
// gives: each kind's loads, each with its milestones and the files it fetched,
// as firstFrame gives them (shared.mjs).
export async function undrivenLoads({ browserPath, outFolder, folders, kinds, rounds }) {
  // Two sites, taken in turn: a load's page is of another site than the last's,
  // so the browser gives it a new process, as a first visit in a new tab gets.
  const origins = [];
  const order = [...Object.keys(kinds)];
  for (let round = 0; round < rounds; round++) order.push(...Object.keys(kinds));
  const loads = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, []]));
  let next = 0,
    finished,
    failed;
  const done = new Promise((resolve, reject) => {
    finished = resolve;
    failed = reject;
  });
  // Each load has kLoadSeconds to draw.
  const awaitDrawOf = (kind) =>
    setTimeout(() => failed(new Error(`${kind} did not draw within ${kLoadSeconds} s`)), kLoadSeconds * 1000);
  let deadline = awaitDrawOf(order[0]);

  // A load's word: its milestones and files (reportDrawn, above); then the next load's address.
  async function drawn(request, response) {
    const parts = [];
    for await (const part of request) parts.push(part);
    if (next >= Object.keys(kinds).length) loads[order[next]].push(JSON.parse(Buffer.concat(parts).toString()));
    clearTimeout(deadline);
    if (++next === order.length) {
      response.end('about:blank');
      finished();
      return;
    }
    const kind = order[next];
    deadline = awaitDrawOf(kind);
    response.end(origins[next % 2] + kinds[kind]);
  }

  function answer(request, response) {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname === '/drawn' && request.method === 'POST') {
      drawn(request, response).catch(failed);
      return;
    }
    const prefix = Object.keys(folders).find((start) => url.pathname.startsWith(start));
    const root = prefix && path.resolve(folders[prefix]);
    const file = prefix && path.resolve(root, decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html');
    if (!file || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.statusCode = 404;
      response.end();
      return;
    }
    let body = fs.readFileSync(file);
    if (file.endsWith('.html')) body = Buffer.from(withStamp(String(body)));
    response.setHeader('Content-Type', mime.contentType(path.extname(file)) || 'application/octet-stream');
    response.setHeader('Cache-Control', 'no-store');
    response.end(body);
  }
  const servers = [http.createServer(answer), http.createServer(answer)];
  for (const [index, host] of ['127.0.0.1', '127.0.0.2'].entries()) {
    await new Promise((resolve) => servers[index].listen(0, host, resolve));
    origins.push(`http://${host}:${servers[index].address().port}`);
  }

  const profile = fs.mkdtempSync(path.join(outFolder, 'profile-'));
  const first = origins[0] + kinds[order[0]];
  let args;
  if (isFirefox(browserPath)) {
    const prefs = Object.entries(firefoxPrefs()).map(
      ([name, value]) => `user_pref("${name}", ${JSON.stringify(value)});`,
    );
    fs.writeFileSync(path.join(profile, 'user.js'), prefs.join('\n') + '\n');
    args = ['--profile', profile, '--no-remote', '--new-instance', first];
  } else {
    args = [...chromiumArgs(), `--user-data-dir=${profile}`, first];
  }
  // A process group of its own: its helpers are stopped with it.
  const browser = spawn(browserPath, args, { stdio: 'ignore', detached: true });
  try {
    await done;
    return loads;
  } finally {
    clearTimeout(deadline);
    if (browser.exitCode === null && browser.signalCode === null) {
      const exited = new Promise((resolve) => browser.once('exit', resolve));
      process.kill(-browser.pid, 'SIGKILL');
      await exited;
    }
    for (const each of servers) each.close();
    // A helper of the browser may still be writing there as it goes.
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [pageFolder, rawFolder, browserPath, outFolder, roundsText] = process.argv.slice(2);
  const rounds = Number(roundsText || 5);
  const pageFiles = withFramedPage(pageFolder, outFolder);
  try {
    const loads = await undrivenLoads({
      browserPath,
      outFolder,
      folders: { '/page/': pageFiles, '/raw/': rawFolder },
      kinds: firstFrameKinds('/page/', '/raw/'),
      rounds,
    });
    const m = Object.fromEntries(
      Object.entries(loads).map(([kind, list]) => [kind, median(list.map((load) => load['first draw']))]),
    );
    console.log(
      `first frame with no driver, a new process a load, median of ${rounds}: the page ${m.page.toFixed(0)} ms, the program ` +
        `alone ${m.program.toFixed(0)} ms, a raw WebGL2 page ${m.raw.toFixed(0)} ms, checking each call ` +
        `${m.checked.toFixed(0)} ms, that in a frame of a bare page ${m['checked framed'].toFixed(0)} ms; ` +
        `the page over the checked raw page in a frame ${(m.page / m['checked framed']).toFixed(2)}, ` +
        `the program alone over the checked raw page ${(m.program / m.checked).toFixed(2)}; the program in a frame of a bare page ` +
        `${m.framed.toFixed(0)} ms, ${(m.framed / m.program).toFixed(2)} times the program alone, the page ` +
        `${(m.page / m.framed).toFixed(2)} times that`,
    );
    for (const [kind, list] of Object.entries(loads))
      console.log(`  ${kind}: ${list.map((load) => load['first draw'].toFixed(0)).join(' ')}`);
    // Where the time goes with no driver (the frame's own files are another origin's, unseen here).
    console.log('breakdown, medians in ms from the navigation start (file: requested-last byte, bytes sent):');
    for (const [kind, list] of Object.entries(loads)) console.log(`  ${kind}: ${breakdown(list)}`);
  } finally {
    fs.rmSync(pageFiles, { recursive: true, force: true });
  }
}
