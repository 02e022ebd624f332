// The first frame of one file of several builds of the page, loaded in turn in
// one browser, ROUNDS times each after one untimed load of each: what a change
// costs or saves, set against the build before it in the same run (a run's
// figures move by a tenth from one run to the next). Each load is a first
// visit, in a browser context of its own. Figures to read, not to pass or fail.
//   node in-turn.mjs BROWSER OUT_FOLDER ROUNDS FILE PAGE_FOLDER...
// (FILE: index.html for the page, program.html for its frame alone.)
import { launch, sleep } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';
import { median } from './shared.mjs';

const [browserPath, outFolder, roundsText, file, ...folders] = process.argv.slice(2);

// Any frame's first drawElements, told to the top page on its clock (the program's frame reaches it only by a message).
function stampFirstDraw() {
  if (window === window.top) {
    window.quilvaneDrawnAt = undefined;
    window.addEventListener('message', (event) => {
      if (event.data?.type === 'in-turn-drawn' && window.quilvaneDrawnAt === undefined)
        window.quilvaneDrawnAt = event.data.at - performance.timeOrigin;
    });
  }
  const methods = WebGL2RenderingContext.prototype,
    draw = methods.drawElements;
  let told = false;
  methods.drawElements = function (...args) {
    if (!told) {
      told = true;
      window.top.postMessage({ type: 'in-turn-drawn', at: performance.timeOrigin + performance.now() }, '*');
    }
    return draw.apply(this, args);
  };
}

async function firstDraw(browser, url) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(stampFirstDraw);
    await page.goto(url);
    for (const deadline = Date.now() + 60000; ; await sleep(20)) {
      const at = await page.evaluate(() => window.quilvaneDrawnAt);
      if (at !== undefined) return at;
      if (Date.now() > deadline) throw new Error('no drawElements within 60 s at ' + url);
    }
  } finally {
    await context.close();
  }
}

const servers = await Promise.all(folders.map((folder) => serve(folder)));
const { browser, close } = await launch(browserPath, outFolder);
try {
  const loads = folders.map(() => []);
  for (const { url } of servers) await firstDraw(browser, url + file);
  for (let round = 0; round < Number(roundsText); round++)
    for (const [index, { url }] of servers.entries()) loads[index].push(await firstDraw(browser, url + file));
  for (const [index, folder] of folders.entries())
    console.log(
      `${folder}: ${file}'s first draw, median of ${roundsText}: ${median(loads[index]).toFixed(1)} ms ` +
        `(${loads[index].map((ms) => ms.toFixed(0)).join(' ')})`,
    );
} finally {
  await close();
  for (const { server } of servers) server.close();
}
