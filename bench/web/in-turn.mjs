// The first frame of one file of several builds of the page, loaded in turn in
// one browser, ROUNDS times each after one untimed load of each: what a change
// costs or saves, set against the build before it in the same run (a run's
// figures move by a tenth from one run to the next). Each load is a first
// visit: driven, in a browser context of its own; with --undriven, in a
// browser that no driver holds, as undriven.mjs loads (a driver's protocol
// costs Firefox some 7 ms for a line on the console, and more for each file
// fetched, which a raw page does not pay). Figures to read, not to pass or fail.
//   node in-turn.mjs [--undriven] BROWSER OUT_FOLDER ROUNDS FILE PAGE_FOLDER...
// (FILE: index.html for the page, program.html for its frame alone.)
import { launch } from '../../tests/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';
import { breakdown, firstFrame, median } from './shared.mjs';
import { undrivenLoads } from './undriven.mjs';

const undriven = process.argv[2] === '--undriven';
const [browserPath, outFolder, roundsText, file, ...folders] = process.argv.slice(undriven ? 3 : 2);
const rounds = Number(roundsText);

// Each folder's loads, driven: a fresh context each (firstFrame).
async function drivenLoads() {
  const servers = await Promise.all(folders.map((folder) => serve(folder)));
  const { browser, close } = await launch(browserPath, outFolder);
  try {
    const loads = folders.map(() => []);
    for (const { url } of servers) await firstFrame(browser, url + file);
    for (let round = 0; round < rounds; round++)
      for (const [index, { url }] of servers.entries()) loads[index].push(await firstFrame(browser, url + file));
    return loads;
  } finally {
    await close();
    for (const { server } of servers) server.close();
  }
}

const loads = undriven
  ? Object.values(
      await undrivenLoads({
        browserPath,
        outFolder,
        folders: Object.fromEntries(folders.map((folder, index) => [`/${index}/`, folder])),
        kinds: Object.fromEntries(folders.map((folder, index) => [index, `/${index}/${file}`])),
        rounds,
      }),
    )
  : await drivenLoads();
for (const [index, folder] of folders.entries()) {
  const drawn = loads[index].map((load) => load['first draw']);
  console.log(
    `${folder}: ${file}'s first draw${undriven ? ' with no driver' : ''}, median of ${rounds}: ` +
      `${median(drawn).toFixed(1)} ms (${drawn.map((ms) => ms.toFixed(0)).join(' ')})`,
  );
  console.log(`  ${breakdown(loads[index])}`);
}
