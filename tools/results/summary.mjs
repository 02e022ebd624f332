// node tools/results/summary.mjs [--counts] RESULTS.xml: what the test command prints after
// CTest's own lines, from the JUnit file CTest wrote: what was skipped and why
// (a skip is no pass), and last, so that the last screen names the line to fix,
// where the program's failed runs point (a shader line that did not compile, say).
// With --counts, only "N CTest tests, M test cases": how much ran.
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
const countsOnly = args[0] === '--counts';
const file = countsOnly ? args[1] : args[0];
if (file === undefined) {
  console.error('usage: node tools/results/summary.mjs [--counts] RESULTS.xml');
  process.exit(2);
}
let read, results, skipReasons, programPlaces, counts;
try {
  // Its XML parser comes from npm with the test command's tools: without them, say so.
  ({ readResults: read, skipReasons, programPlaces, counts } = await import('./results.mjs'));
  results = read(readFileSync(file, 'utf8'));
} catch (error) {
  console.error(`No summary of the tests: ${file}: ${error.message}`);
  process.exit(1);
}
if (countsOnly) {
  const ran = counts(results);
  console.log(`${ran.tests} CTest tests, ${ran.cases} test cases`);
  process.exit(0);
}
const skipped = skipReasons(results).sort();
if (skipped.length > 0) console.log(['Skipped, with the reason:', ...skipped].join('\n'));
const places = programPlaces(results);
if (places.length > 0) console.log(["Where the program's failed runs point, each once:", ...places].join('\n'));
