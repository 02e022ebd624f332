// Measures the page in a browser (./scripts/web.sh measure), in one run:
// - its first frame, from the start of the navigation to the first drawElements,
//   against a raw WebGL2 page that draws the same quad (bench/web/raw.html),
//   ROUNDS times each, alternately; prints both medians and their ratio;
// - its memory over RUNS presses of Run: the browser's processes' resident
//   memory (Linux's /proc, summed) after the first 10 Runs and after the last.
// Figures to read, not to pass or fail: they are the browser's and the machine's.
//   node measure.mjs PAGE_FOLDER RAW_FOLDER BROWSER PUPPETEER_FOLDER OUT_FOLDER [ROUNDS] [RUNS]
import fs from 'node:fs';
import { launch, sleep } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';

const [pageFolder, rawFolder, browserPath, puppeteerFolder, outFolder, roundsText, runsText] = process.argv.slice(2);
const rounds = Number(roundsText || 5), runs = Number(runsText || 100);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b), middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Every frame of the page stamps its first drawElements on the top window, on
// the wall clock that the top page's navigation start (timeOrigin) is on too.
function stampFirstDraw() {
  const draw = WebGL2RenderingContext.prototype.drawElements;
  WebGL2RenderingContext.prototype.drawElements = function(...args) {
    if (window.top.quilvaneFirstDraw === undefined)
      window.top.quilvaneFirstDraw = performance.timeOrigin + performance.now() - window.top.performance.timeOrigin;
    return draw.apply(this, args);
  };
}

async function firstFrame(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(stampFirstDraw);
    await page.goto(url);
    for (const deadline = Date.now() + 60000; Date.now() < deadline; await sleep(20)) {
      const stamp = await page.evaluate(() => window.quilvaneFirstDraw);
      if (stamp !== undefined)
        return stamp;
    }
    throw new Error('no drawElements within 60 s at ' + url);
  } finally {
    await context.close();
  }
}

// The resident memory of the browser's processes, in MiB: the browser and every process under it.
function residentMiB(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry))
      continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent))
        children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone while read.
    }
  }
  let kib = 0;
  for (const pending = [root]; pending.length;) {
    const pid = pending.pop();
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch {
      // A process without memory of its own, or gone.
    }
    pending.push(...(children.get(pid) || []));
  }
  return Math.round(kib / 1024);
}

const page = await serve(pageFolder), raw = await serve(rawFolder);
const { browser, close } = await launch(browserPath, puppeteerFolder, outFolder);
try {
  // The page, the same program without the editor (its frame, opened alone), and raw WebGL2.
  const kinds = { page: page.url, program: page.url + 'program.html', raw: raw.url + 'raw.html' };
  const times = { page: [], program: [], raw: [] };
  // One of each first, untimed: the browser's own start-up and caches are not the page's.
  for (const address of Object.values(kinds))
    await firstFrame(browser, address);
  for (let round = 0; round < rounds; round++) {
    for (const [kind, address] of Object.entries(kinds))
      times[kind].push(await firstFrame(browser, address));
  }
  const m = Object.fromEntries(Object.entries(times).map(([kind, list]) => [kind, median(list)]));
  console.log(`first frame, median of ${rounds}: the page ${m.page.toFixed(0)} ms, the program alone ` +
    `${m.program.toFixed(0)} ms, a raw WebGL2 page ${m.raw.toFixed(0)} ms; the page over the raw page ` +
    `${(m.page / m.raw).toFixed(2)}, over the program alone ${(m.page / m.program).toFixed(2)}`);
  for (const [kind, list] of Object.entries(times))
    console.log(`  ${kind}: ${list.map((t) => t.toFixed(0)).join(' ')}`);

  const tab = await browser.newPage();
  await tab.goto(page.url);
  const pid = browser.process().pid;
  const frames = () => tab.evaluate(() => {
    const frame = document.getElementById('program');
    return frame ? frame.contentWindow.document.readyState === 'complete' && window.quilvanePage.runs : 0;
  });
  let after10 = 0;
  for (let run = 1; run <= runs; run++) {
    await tab.click('#run');
    // Each Run's program draws a while before the next: as a visitor presses it.
    await sleep(300);
    if (run === 10) {
      await sleep(2000);
      after10 = residentMiB(pid);
    }
  }
  await sleep(2000);
  const last = residentMiB(pid);
  console.log(`memory over ${runs} Runs: ${after10} MiB after 10, ${last} MiB after ${runs} ` +
    `(${last - after10 >= 0 ? '+' : ''}${last - after10} MiB; ${await frames()} runs started)`);
} finally {
  await close();
  page.server.close();
  raw.server.close();
}
