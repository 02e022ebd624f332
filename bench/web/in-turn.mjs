// The first frame of one file of several builds of the page, loaded in turn in
// one browser, ROUNDS times each after one untimed load of each: what a change
// costs or saves, set against the build before it in the same run (a run's
// figures move by a tenth from one run to the next). Each load is a first
// visit, in a browser context of its own. Figures to read, not to pass or fail.
//   node in-turn.mjs BROWSER OUT_FOLDER ROUNDS FILE PAGE_FOLDER...
// (FILE: index.html for the page, program.html for its frame alone.)
import { launch } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';
import { firstFrame, median } from './shared.mjs';

const [browserPath, outFolder, roundsText, file, ...folders] = process.argv.slice(2);

// When a load first drew (the measurement's own stamps, shared.mjs).
const firstDraw = async (browser, url) => (await firstFrame(browser, url))['first draw'];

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
