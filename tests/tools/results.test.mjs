// The test command's summary (tools/results) on the JUnit file of a real CTest
// run: a fixture project whose tests print what the kinds print (GoogleTest's
// skipped cases, the harness's blocks of the program's standard error) and end
// as they end (passed, failed, skipped with 77), with the build's CTestCustom.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { counts, programPlaces, readResults, skipReasons } from '../../tools/results/results.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const cmake = process.env.QUILVANE_CMAKE || 'cmake';
const ctest = process.env.QUILVANE_CTEST || 'ctest';

// Each fixture test prints its file's text and exits with its status.
const printed = {
  // Past CTest's 1 KB default for a passed test, so that a skipped case at the end is cut off without the build's CTestCustom.
  passing: [
    '[==========] Running 44 tests from 3 test suites.',
    ...Array.from({ length: 40 }, (_, i) => `[       OK ] Filler.Case${i} (0 ms)`),
    '[ RUN      ] Drivers.Zink',
    '/src/tests/A.cpp:10: Skipped',
    'lavapipe is not installed: zink was not tried',
    '',
    '[  SKIPPED ] Drivers.Zink (0 ms)',
    '[ RUN      ] Drivers.Softpipe',
    '/src/tests/A.cpp:20: Skipped',
    '',
    '[  SKIPPED ] Drivers.Softpipe (1 ms)',
    '[ RUN      ] Browsers.Chromium',
    '/src/tests/B.cpp:5: Skipped',
    'no browser <chromium> & no Firefox',
    '',
    '[  SKIPPED ] Browsers.Chromium (0 ms)',
    '[ RUN      ] Browsers.Firefox',
    '/src/tests/B.cpp:9: Skipped',
    'no browser <chromium> & no Firefox',
    '',
    '[  SKIPPED ] Browsers.Firefox (0 ms)',
    // A passed test's program lines are no place to fix.
    'Standard error of quilvane, started by this test:',
    '  res/shaders/Basic.shader:3: not a failure',
    '[==========] 44 tests from 3 test suites ran. (5 ms total)',
  ],
  failing: [
    '/src/tests/Run.cpp:63: Failure',
    'Expected equality of these values:',
    "Standard error of quilvane, started by this test suite's set-up:",
    "  res/shaders/Basic.shader:12: error: 'colour' undeclared",
    '  Shader::Compile failed',
    'Standard error of quilvane, started by this test:',
    "  res/shaders/Basic.shader:12: error: 'colour' undeclared",
    '  src/Main.cpp:40:7: GL_INVALID_VALUE',
    '[  FAILED  ] Run.DrawsEveryFrame (0 ms)',
    '  src/Shader.cpp:99: after the block, not of it',
    '/src/tests/Run.cpp:67: Failure',
    '  src/Other.cpp:1: indented, but outside a block',
    '[==========] 1 test from 1 test suite ran. (0 ms total)',
  ],
  'whole-kind': ['Looking for sway...', 'GLFW 3.3.8 has no Wayland (3.4 has): the Wayland tests did not run', ''],
};
const statuses = { passing: 0, failing: 1, 'whole-kind': 77 };

let dir;
let results;
before(() => {
  dir = mkdtempSync(join(tmpdir(), 'quilvane-results-'));
  const tests = Object.keys(printed).map((name) => {
    writeFileSync(join(dir, `${name}.txt`), `${printed[name].join('\n')}\n`);
    return [
      `add_test(NAME ${name} COMMAND sh -c "cat ${name}.txt; exit ${statuses[name]}" WORKING_DIRECTORY \${CMAKE_SOURCE_DIR})`,
      `set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)`,
    ].join('\n');
  });
  writeFileSync(
    join(dir, 'CMakeLists.txt'),
    [
      'cmake_minimum_required(VERSION 3.21)',
      'project(fixture NONE)',
      'enable_testing()',
      `configure_file(${join(here, '..', 'CTestCustom.cmake')} \${CMAKE_BINARY_DIR}/CTestCustom.cmake COPYONLY)`,
      ...tests,
    ].join('\n'),
  );
  execFileSync(cmake, ['-S', dir, '-B', join(dir, 'build')], { stdio: 'ignore' });
  const file = join(dir, 'results.xml');
  try {
    execFileSync(ctest, ['--output-junit', file], { cwd: join(dir, 'build'), stdio: 'ignore' });
  } catch {
    // One test fails, as it should.
  }
  results = readResults(readFileSync(file, 'utf8'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

describe("a CTest run's results", () => {
  test('give each test its status and its whole output, as printed', () => {
    assert.deepEqual(
      results.map(({ name, status }) => [name, status]),
      [
        ['passing', 'passed'],
        ['failing', 'failed'],
        ['whole-kind', 'skipped'],
      ],
    );
    // Whole, past CTest's 1 KB for a passed test: the build's CTestCustom keeps it.
    assert.equal(results[0].output, `${printed.passing.join('\n')}\n`);
  });

  test('say what was skipped with its reason: whole kinds, and cases grouped by reason', () => {
    assert.deepEqual(skipReasons(results).sort(), [
      '  passing Drivers.Softpipe: /src/tests/A.cpp:20: no reason given',
      '  passing Drivers.Zink: lavapipe is not installed: zink was not tried',
      '  passing, 2 cases (Browsers.Chromium, ...): no browser <chromium> & no Firefox',
      '  whole-kind (the whole kind): GLFW 3.3.8 has no Wayland (3.4 has): the Wayland tests did not run',
    ]);
  });

  test("point at the program's own places in failed runs, once each, and at nothing else", () => {
    assert.deepEqual(programPlaces(results), [
      "  res/shaders/Basic.shader:12: error: 'colour' undeclared",
      '  src/Main.cpp:40:7: GL_INVALID_VALUE',
    ]);
  });
});

test('count the CTest tests that ran and the cases they ran', () => {
  assert.deepEqual(counts(results), { tests: 2, cases: 45 });
});

test("a file that is not CTest's JUnit is refused, not read as no tests", () => {
  assert.throws(() => readResults('<testsuites/>'), /no <testsuite>/);
  assert.deepEqual(readResults('<testsuite name="(empty)" tests="0"></testsuite>'), []);
});
