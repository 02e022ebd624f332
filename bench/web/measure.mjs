// Measures the page in a browser (./scripts/web.sh measure), in one run:
// - its first frame, from the start of the navigation to the first drawElements,
//   against a raw WebGL2 page that draws the same quad (bench/web/raw.html),
//   and that page checking each call as the program does (raw.html?checked),
//   and the program alone and in a frame of a bare page (bench/web/framed.html),
//   which part the frame costs and which the page,
//   ROUNDS times each, alternately, each load in a fresh context as a first
//   visit, and a second visit (the same context again); prints the medians and
//   their ratios, and where the time goes: each file's request and last byte
//   and each milestone of the program's start;
// - its memory over RUNS presses of Run: the browser's processes' resident
//   memory (Linux's /proc, summed) after the first 10 Runs (half of RUNS, when
//   that is fewer) and after the last.
// Figures to read, not to pass or fail: they are the browser's and the machine's.
//   node measure.mjs PAGE_FOLDER RAW_FOLDER BROWSER OUT_FOLDER [ROUNDS] [RUNS]
import fs from 'node:fs';
import { launch, sleep } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';
import { breakdown, firstFrame, firstFrameKinds, median, residentMiB, withFramedPage } from './shared.mjs';

const [pageFolder, rawFolder, browserPath, outFolder, roundsText, runsText] = process.argv.slice(2);
const rounds = Number(roundsText || 5),
  runs = Number(runsText || 100);

const pageFiles = withFramedPage(pageFolder, outFolder);
const page = await serve(pageFiles),
  raw = await serve(rawFolder);
const { browser, close } = await launch(browserPath, outFolder);
try {
  const kinds = firstFrameKinds(page.url, raw.url);
  const loads = Object.fromEntries([...Object.keys(kinds), 'second'].map((kind) => [kind, []]));
  // One of each first, untimed: the browser's own start-up and caches are not the page's.
  for (const address of Object.values(kinds)) await firstFrame(browser, address);
  for (let round = 0; round < rounds; round++) {
    for (const [kind, address] of Object.entries(kinds)) loads[kind].push(await firstFrame(browser, address));
    loads.second.push(await firstFrame(browser, page.url, true));
  }
  const m = Object.fromEntries(
    Object.entries(loads).map(([kind, list]) => [kind, median(list.map((load) => load['first draw']))]),
  );
  console.log(
    `first frame, median of ${rounds}: the page ${m.page.toFixed(0)} ms, the program alone ` +
      `${m.program.toFixed(0)} ms, a raw WebGL2 page ${m.raw.toFixed(0)} ms, checking each call ` +
      `${m.checked.toFixed(0)} ms, that in a frame of a bare page ${m['checked framed'].toFixed(0)} ms; ` +
      `the page over the checked raw page in a frame ${(m.page / m['checked framed']).toFixed(2)}, ` +
      `the program alone over the checked raw page ${(m.program / m.checked).toFixed(2)}; over the ` +
      `checked raw page: the page ${(m.page / m.checked).toFixed(2)}; over the unchecked one: the page ` +
      `${(m.page / m.raw).toFixed(2)}, the program alone ${(m.program / m.raw).toFixed(2)}; ` +
      `a second visit to the page (its files cached) ${m.second.toFixed(0)} ms`,
  );
  console.log(
    `  the frame and the page: the program in a frame of a bare page ${m.framed.toFixed(0)} ms, ` +
      `${(m.framed / m.program).toFixed(2)} times the program alone; the page ${(m.page / m.framed).toFixed(2)} times that`,
  );
  for (const [kind, list] of Object.entries(loads))
    console.log(`  ${kind}: ${list.map((load) => load['first draw'].toFixed(0)).join(' ')}`);
  // Where the page's time goes: each file's request and last byte, then each
  // milestone, medians in ms from the navigation's start, for each kind.
  console.log('breakdown, medians in ms from the navigation start (file: requested-last byte, bytes sent):');
  for (const [kind, list] of Object.entries(loads)) console.log(`  ${kind}: ${breakdown(list)}`);

  const tab = await browser.newPage();
  await tab.goto(page.url);
  const pid = browser.process().pid;
  const frames = () =>
    tab.evaluate(() => {
      const frame = document.getElementById('program');
      return frame ? window.quilvanePage.runs : 0;
    });
  // The memory the Runs start from, once the first have warmed the browser up.
  const warm = Math.min(10, Math.floor(runs / 2));
  let afterWarm = 0;
  for (let run = 1; run <= runs; run++) {
    await tab.click('#run');
    // Each Run's program draws a while before the next: as a visitor presses it.
    await sleep(300);
    if (run === warm) {
      await sleep(2000);
      afterWarm = residentMiB(pid);
    }
  }
  await sleep(2000);
  const last = residentMiB(pid);
  if (warm > 0)
    console.log(
      `memory over ${runs} Runs: ${afterWarm} MiB after ${warm}, ${last} MiB after ${runs} ` +
        `(${last - afterWarm >= 0 ? '+' : ''}${last - afterWarm} MiB; ${await frames()} runs started)`,
    );
  else console.error(`memory: not measured over ${runs} Run(s), which leave none to set against the first`);
} finally {
  await close();
  page.server.close();
  raw.server.close();
  fs.rmSync(pageFiles, { recursive: true, force: true });
}
