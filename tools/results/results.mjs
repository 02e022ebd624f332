// What a CTest run found, read from the JUnit file it writes (ctest --output-junit):
// each test's status and output, what was skipped and why, and where the
// program's own failed runs point. The test command and the guide both read it.
import { XMLParser } from 'fast-xml-parser';

const parser = new XMLParser({
  ignoreAttributes: false,
  attributeNamePrefix: '',
  // A test's output is kept as it was printed, blank lines and indents included.
  trimValues: false,
  parseTagValue: false,
  parseAttributeValue: false,
  isArray: (name) => name === 'testcase',
});

// readResults(xml): [{ name, status: "passed" | "failed" | "skipped", output }],
// in the order CTest wrote them.
export function readResults(xml) {
  const suite = parser.parse(xml).testsuite;
  if (suite === undefined) throw new Error('not a CTest JUnit file: it has no <testsuite>');
  return (suite.testcase ?? []).map((test) => ({
    name: test.name,
    status:
      test.failure !== undefined || test.error !== undefined
        ? 'failed'
        : test.skipped !== undefined || test.status === 'notrun' || test.status === 'disabled'
          ? 'skipped'
          : 'passed',
    output: typeof test['system-out'] === 'string' ? test['system-out'] : '',
  }));
}

const nonEmptyLines = (text) => text.split('\n').filter((line) => line.trim() !== '');

// skipReasons(results): one line each for what did not run, with its reason.
// A test CTest skipped whole gives the last line it printed; GoogleTest's cases
// skipped inside a test that ran give the reason GTEST_SKIP() printed (or the
// place it was called from, when it gave none), the cases of one test with the
// same reason on one line, with their number.
export function skipReasons(results) {
  const lines = [];
  for (const test of results) {
    if (test.status === 'skipped') {
      const printed = nonEmptyLines(test.output);
      lines.push(`  ${test.name} (the whole kind): ${printed.at(-1) ?? 'it printed no reason'}`);
      continue;
    }
    const groups = new Map();
    let site = null;
    let reason = [];
    for (const line of test.output.split('\n')) {
      const skippedAt = /^(.*): Skipped$/.exec(line);
      const ended = /^\[ {2}SKIPPED \] (\S+) \(\d+ ms\)$/.exec(line);
      if (skippedAt) {
        site = skippedAt[1];
        reason = [];
      } else if (ended && site !== null) {
        const why = reason.length > 0 ? reason.join(' ') : `${site}: no reason given`;
        const group = groups.get(why) ?? { first: ended[1], count: 0 };
        group.count += 1;
        groups.set(why, group);
        site = null;
      } else if (site !== null && line.trim() !== '') {
        reason.push(line);
      }
    }
    for (const [why, { first, count }] of groups) {
      lines.push(
        count === 1 ? `  ${test.name} ${first}: ${why}` : `  ${test.name}, ${count} cases (${first}, ...): ${why}`,
      );
    }
  }
  return [...new Set(lines)];
}

// programPlaces(results): the lines of the program's own standard error that
// name a place in a file as a compiler does ("FILE:LINE: ..." or
// "FILE:LINE:COLUMN: ..."), once each and in order, from the failed tests: the
// test harness follows a failed test that ran the program with a block
// "Standard error of PROGRAM, started by ...:" of lines indented by two spaces.
// The tests' own "file:line: Failure" lines are not in such a block.
export function programPlaces(results) {
  const places = new Set();
  for (const test of results) {
    if (test.status !== 'failed') continue;
    let inBlock = false;
    for (const line of test.output.split('\n')) {
      if (/^Standard error of .*:$/.test(line)) {
        inBlock = true;
      } else if (inBlock && line.startsWith('  ')) {
        const text = line.slice(2);
        if (/^[^ :]+:\d+(:\d+)?: /.test(text)) places.add(text);
      } else {
        inBlock = false;
      }
    }
  }
  return [...places].map((place) => `  ${place}`);
}

// counts(results): how many CTest tests ran (not those skipped), and how many
// GoogleTest cases they ran ("[==========] N tests from M test suites ran.").
export function counts(results) {
  let cases = 0;
  for (const test of results) {
    for (const match of test.output.matchAll(/^\[==========\] (\d+) tests? from .* ran/gm)) cases += Number(match[1]);
  }
  return { tests: results.filter((test) => test.status !== 'skipped').length, cases };
}
