// Measures the page's C++ build in a browser (./scripts/web.sh measure), from
// a visitor's edit of src/Scene.h to the first frame of the program it builds:
// - the first edit of a first visit (the compiler downloaded, over loopback),
// - EDITS later edits (their median, and their range),
// - the first edit of a second visit (the compiler from the browser's cache),
// and the bytes fetched for it (as the server sends them, gzipped, and as files), and the peak of the browser's resident memory
// (Linux's /proc, summed over its processes, sampled every 100 ms) over the
// page's own before the first edit.
// Figures to read, not to pass or fail: they are the browser's and the machine's.
//   node cxx.mjs PAGE_FOLDER BROWSER OUT_FOLDER [EDITS]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launch, sleep } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';
import { median, residentMiB } from './shared.mjs';

const [pageFolder, browserPath, outFolder, editsText] = process.argv.slice(2);
const edits = Number(editsText || 5);
const seconds = (ms) => (ms / 1000).toFixed(2) + ' s';

// The page's first frame of each run, on its clock (the frames call quilvanePage.line).
function stampFrames() {
  const page = window.quilvanePage;
  const line = page.line;
  page.firstFrames = {};
  page.line = function (kind, text) {
    if (kind === 'shown' && page.firstFrames[page.runs] === undefined) page.firstFrames[page.runs] = performance.now();
    return line.call(this, kind, text);
  };
}

// Edits src/Scene.h's corners to CORNER, presses Run, and waits for the new program's first frame.
async function editToFrame(tab, corner) {
  const started = await tab.evaluate((wanted) => {
    const page = window.quilvanePage;
    const view = page.editor.files.get('src/Scene.h').view;
    const text = view.state.doc
      .toString()
      .replace(/(kPositions\[\] = \{)([^}]*)/, (all, head, body) => head + body.replace(/0\.[0-9]+f/g, wanted));
    page.editor.show('src/Scene.h');
    const now = performance.now();
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent: 'input.paste' });
    page.benchRunsBefore = page.runs;
    document.getElementById('run').click();
    return now;
  }, corner);
  const shown = await tab.waitForFunction(
    () => {
      const page = window.quilvanePage;
      return page.runs > page.benchRunsBefore && page.firstFrames[page.runs];
    },
    { timeout: 300000, polling: 20 },
  );
  return (await shown.jsonValue()) - started;
}

async function visit(browser, url, corners) {
  const tab = await browser.newPage();
  await tab.goto(url);
  await tab.waitForFunction(() => window.quilvanePage.editor, { timeout: 60000 });
  await tab.evaluate(stampFrames);
  await sleep(1000);
  const times = [];
  for (const corner of corners) times.push(await editToFrame(tab, corner));
  const build = await tab.evaluate(() => window.quilvanePage.lastBuild.times);
  await tab.close();
  return { times, build };
}

const { server, url } = await serve(pageFolder);
const { browser, close } = await launch(browserPath, outFolder);
try {
  const pid = browser.process().pid;
  const blank = await browser.newPage();
  await blank.goto(url);
  await sleep(3000);
  const before = residentMiB(pid);
  let peak = before;
  const sampler = setInterval(() => {
    peak = Math.max(peak, residentMiB(pid));
  }, 100);
  // Later edits alternate two corners, so that each is a change.
  const corners = ['0.9f', ...Array.from({ length: edits }, (_, i) => (i % 2 ? '0.9f' : '0.8f'))];
  const first = await visit(browser, url, corners);
  const again = await visit(browser, url, ['0.7f']);
  clearInterval(sampler);
  await blank.close();

  // Each file's bytes on disk, and as the server sends them to a browser that takes gzip.
  const cxx = path.join(pageFolder, 'cxx');
  let files = 0,
    served = 0;
  for (const name of fs.readdirSync(cxx)) {
    files += fs.statSync(path.join(cxx, name)).size;
    served += await new Promise((resolve, reject) => {
      http
        .get(url + 'cxx/' + name, { headers: { 'Accept-Encoding': 'gzip' } }, (answer) => {
          let bytes = 0;
          answer.on('data', (piece) => {
            bytes += piece.length;
          });
          answer.on('end', () => resolve(bytes));
        })
        .on('error', reject);
    });
  }
  const later = first.times.slice(1);
  const b = first.build;
  console.log(
    `C++ edit to first frame: first ${seconds(first.times[0])} (compiler downloaded), later ` +
      `${seconds(median(later))} (median of ${later.length}, ${seconds(Math.min(...later))} to ` +
      `${seconds(Math.max(...later))}), second visit's first ${seconds(again.times[0])} (compiler from the cache)`,
  );
  console.log(
    `  a later edit: compile ${seconds(b.compile)}, link ${seconds(b.link)}, Asyncify and the rest ` +
      `${seconds(b.prepare)}`,
  );
  console.log(`C++ download: ${(served / 1e6).toFixed(1)} MB as sent (gzip), ${(files / 1e6).toFixed(1)} MB of files`);
  console.log(`browser memory: ${before} MiB with the page, peak ${peak} MiB over the edits (+${peak - before} MiB)`);
} finally {
  await close();
  server.close();
}
