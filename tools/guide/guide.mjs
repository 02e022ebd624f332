// node tools/guide/guide.mjs COPY WORK: follows the README's "Your first
// changes" (readme.mjs) on COPY, a scratch git repository of the tree with its
// build configured in COPY/build (./scripts/guide.sh makes it, and a display),
// and checks what the README says of each change. Logs go to WORK.
//
// Each change starts from the same tree. Its blocks apply (each diff's hunks at
// the lines they name); then exactly the tests its **Fails:** line names fail,
// of the tests the test command runs less asan and fuzz (asan runs plain, gl,
// e2e and badshader again in a sanitizer build, so it fails where they do, and
// fuzz tries the file reader, which no first change touches), with tidy over
// the sources the change touched; and each is of the fast test preset the
// README offers. What its text says the frame record shows, a row of the
// changed program's record sets; a change with a "| frame | red drawn |" table
// has every number of its text held to the ramp model built with it. After
// its follow-up, every test passes. Last, an edit to res/ is answered from the
// build folder without a rebuild. Exits 1, naming the change, when a block no
// longer applies or a claim no longer holds.
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { readResults } from '../results/results.mjs';
import { frameClaims, misplacedHunks, rampProblems, readRampFacts, unsetClaims } from './claims.mjs';
import { firstChanges, SECTION } from './readme.mjs';

const [copy, work] = process.argv.slice(2);
if (copy === undefined || work === undefined) {
  console.error('usage: node tools/guide/guide.mjs COPY WORK');
  process.exit(2);
}
const build = join(copy, 'build');
// The cores this process may use (as nproc counts them), not all the machine has.
const cores = availableParallelism();
// The checked tests (ctest arguments); tidy runs over what a change touched.
const CHECKED = ['-LE', '^(asan|fuzz|tidy)$'];
// The test preset the README offers as the fast answer to a first change.
const FAST_PRESET = 'fast';
const FAST_COMMAND = `./scripts/test.sh --preset ${FAST_PRESET}`;

const say = (line) => console.log(line);
const complain = (line) => console.error(`   ${line}`);
const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const git = (...args) => execFileSync('git', ['-C', copy, ...args], { encoding: 'utf8', maxBuffer: 1 << 28 });
const run = (command, args, options = {}) =>
  spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 28, ...options });
mkdirSync(work, { recursive: true });
rmSync(join(work, 'tidy-answers'), { recursive: true, force: true });
rmSync(join(work, 'tidy-passed'), { recursive: true, force: true });

// tested(step, args): the CTest results of the checked tests (or those args
// name) in the copy, as a reader runs ctest in build/; CTest's own output
// stays in WORK/STEP.log. Twice as many tests as cores: several mostly wait
// (scripts on apt's lock, soak on its clock, watch on its saves).
function tested(step, args = CHECKED) {
  const file = join(work, `${step}.xml`);
  rmSync(file, { force: true });
  const ctest = run(
    'ctest',
    [...args, '--parallel', String(2 * cores), '--output-on-failure', '--output-junit', file],
    {
      cwd: build,
    },
  );
  writeFileSync(join(work, `${step}.log`), ctest.stdout + ctest.stderr);
  if (!existsSync(file)) return { failed: [`(ctest ran no tests: see ${join(work, `${step}.log`)})`], results: [] };
  const results = readResults(readFileSync(file, 'utf8'));
  return { failed: results.filter((t) => t.status === 'failed').map((t) => t.name), results };
}

// tidyOfChange(step): ["tidy"] when the tidy test's checks fail over what the
// copy's change touched: each .cpp file it changed, and each that includes a
// header it changed (.clang-tidy's header filter checks the header there).
// The same change has the same answer; a file that passed before, with the
// same text and the same headers and build description around it, passes again.
function tidyOfChange(step) {
  const answers = join(work, 'tidy-answers');
  const passed = join(work, 'tidy-passed');
  mkdirSync(answers, { recursive: true });
  mkdirSync(passed, { recursive: true });
  const answer = join(answers, sha256(git('diff', 'HEAD', '--', '*.cpp', '*.h')));
  if (existsSync(answer)) return readFileSync(answer, 'utf8').split('\n').filter(Boolean);
  const cache = readFileSync(join(build, 'CMakeCache.txt'), 'utf8');
  const tidy = /^QUILVANE_CLANG_TIDY:FILEPATH=(.*)$/m.exec(cache)?.[1];
  if (!tidy || !existsSync(tidy)) {
    complain('clang-tidy is not installed: the changes were not linted');
    return [];
  }
  const sources = new Set();
  for (const file of git('diff', '--name-only', 'HEAD', '--', '*.cpp', '*.h').split('\n').filter(Boolean)) {
    if (file.endsWith('.cpp')) sources.add(join(copy, file));
    else {
      const name = file.split('/').at(-1).replace(/[.]/g, '\\.');
      const including = run('git', ['-C', copy, 'grep', '-lE', `#include "([^"]*/)?${name}"`, '--', '*.cpp']);
      for (const source of including.stdout.split('\n').filter(Boolean)) sources.add(join(copy, source));
    }
  }
  const compiled = new Set(JSON.parse(readFileSync(join(build, 'compile_commands.json'), 'utf8')).map((c) => c.file));
  const around = sha256(git('diff', 'HEAD', '--', '*.h', '*.inc', '*CMakeLists.txt', '*.cmake', '.clang-tidy'));
  const unread = [...sources]
    .sort()
    .filter((file) => compiled.has(file))
    .map((file) => ({ file, key: `${sha256(`${file}\n${readFileSync(file, 'utf8')}`)}-${around}` }))
    .filter(({ key }) => !existsSync(join(passed, key)));
  let found = [];
  if (unread.length > 0) {
    const lint = run(join(copy, 'tests/lint/clang-tidy.sh'), [tidy, build, ...unread.map((u) => u.file)]);
    writeFileSync(join(work, `${step}-tidy.log`), lint.stdout + lint.stderr);
    if (lint.status !== 0) found = ['tidy'];
  }
  if (found.length === 0) for (const { key } of unread) writeFileSync(join(passed, key), '');
  writeFileSync(answer, found.join('\n'));
  return found;
}

// failing(step, args): the tests that fail in the copy after a build, sorted.
function failing(step, args) {
  const made = run('cmake', ['--build', build, '--parallel', String(cores)]);
  writeFileSync(join(work, `${step}-build.log`), made.stdout + made.stderr);
  if (made.status !== 0) return { failed: [`(the build fails: see ${join(work, `${step}-build.log`)})`], results: [] };
  const { failed, results } = tested(step, args);
  return { failed: [...failed, ...(args === undefined ? tidyOfChange(step) : [])].sort(), results };
}

// What the failed checks said, for a claim that did not hold.
function why(step, results) {
  complain(`CTest's output is in ${join(work, `${step}.log`)}; its first failed checks:`);
  const lines = [];
  for (const test of results.filter((t) => t.status === 'failed')) {
    const output = test.output.split('\n');
    output.forEach((line, i) => {
      if (line.endsWith(': Failure')) lines.push(...output.slice(i, i + 5));
    });
  }
  for (const line of lines.slice(0, 30)) console.error(`     ${line}`);
}

// apply(block): a diff at the lines it names, by git apply; a sh block in the copy.
function apply(block, name) {
  if (block.kind === 'diff') {
    const problems = misplacedHunks(block.text, (path) => {
      const file = join(copy, path);
      return existsSync(file) ? readFileSync(file, 'utf8').split('\n') : null;
    });
    problems.forEach(complain);
    if (problems.length > 0) return false;
    const applied = run('git', ['-C', copy, 'apply', '-'], { input: block.text });
    if (applied.status !== 0) complain(applied.stderr.trim());
    return applied.status === 0;
  }
  const env = { ...process.env };
  delete env.QUILVANE_BUILD_DIR;
  const script = run('bash', ['-e', '-c', block.text], { cwd: copy, env });
  writeFileSync(join(work, `${name}.log`), script.stdout + script.stderr);
  return script.status === 0;
}

function frameClaimsHold(n, claims) {
  const out = join(work, `${n}-frame`);
  rmSync(out, { recursive: true, force: true });
  const frame = run(join(build, 'bin/quilvane-frame'), [], {
    cwd: copy,
    env: { ...process.env, QUILVANE_FRAME_DIR: out },
  });
  writeFileSync(join(work, `${n}-frame.log`), frame.stdout + frame.stderr);
  if (frame.status !== 0) {
    complain(`quilvane-frame did not run in the changed copy: see ${join(work, `${n}-frame.log`)}`);
    return false;
  }
  const unset = unsetClaims(claims, JSON.parse(readFileSync(join(out, 'record.json'), 'utf8')));
  for (const { path, value } of unset)
    complain(`the README says the frame record shows ${path} = ${value}; no row of ${out}/record.json sets it`);
  return unset.length === 0;
}

function rampNumbersHold(prose) {
  const facts = run(join(build, 'bin/quilvane-ramp'), ['facts']);
  if (facts.status !== 0) {
    complain(`quilvane-ramp did not run in the changed copy: ${(facts.stdout + facts.stderr).split('\n')[0]}`);
    return false;
  }
  const problems = rampProblems(prose, readRampFacts(facts.stdout));
  problems.forEach(complain);
  return problems.length === 0;
}

const reset = () => {
  git('checkout', '-q', '--', '.');
  git('clean', '-qfd', '-e', 'build');
};

// Each change, in turn: whether all that its text says holds.
function follow(n, change) {
  say(`== ${change.title}`);
  reset();
  if (change.fails === null) {
    complain('no **Fails:** line');
    return false;
  }
  let ok = true;
  change.change.forEach((block, i) => {
    if (!apply(block, `${n}-change-${i + 1}`)) {
      complain(`the change's block ${i + 1} (${block.kind}) no longer applies`);
      ok = false;
    }
  });
  if (!ok) return false;
  const said = [...new Set(change.fails)].sort();
  const found = failing(`${n}-change`);
  if (found.failed.join(' ') !== said.join(' ')) {
    complain(`the README says it fails: ${said.join(' ')}; it fails: ${found.failed.join(' ') || 'nothing'}`);
    why(`${n}-change`, found.results);
    return false;
  }
  const slow = found.failed.filter((name) => !fastTests.has(name));
  if (slow.length > 0) {
    complain(`it fails ${slow.join(' ')}, beyond the fast kinds the README offers for a first change`);
    return false;
  }
  say(`   fails, as the README says: ${said.join(' ')}`);
  const claims = frameClaims(change.prose);
  if (claims.length > 0) {
    if (!frameClaimsHold(n, claims)) return false;
    say('   what its text says the frame record shows, a row of ./scripts/run.sh --frame sets');
  }
  if (/^\| frame \| red drawn \|/m.test(change.prose)) {
    if (!rampNumbersHold(change.prose)) return false;
    say('   every number its text states holds by the ramp model');
  }
  change.then.forEach((block, i) => {
    if (!apply(block, `${n}-then-${i + 1}`)) {
      complain(`the follow-up's block ${i + 1} (${block.kind}) no longer applies`);
      ok = false;
    }
  });
  if (!ok) return false;
  const after = failing(`${n}-then`);
  if (after.failed.length > 0) {
    complain(`after the follow-up the README gives, still failing: ${after.failed.join(' ')}`);
    why(`${n}-then`, after.results);
    return false;
  }
  say('   after the follow-up, everything passes');
  return true;
}

// The program reads res/ from beside itself, where the build copies it. A reader
// who edits res/ and runs ctest in the build folder, without a rebuild, must be
// answered for the edited file: the edit fails e2e, its revert passes again.
function resEditIsAnswered() {
  say('== An edit to res/, tested from the build folder without a rebuild');
  reset();
  const e2e = ['-L', '^e2e$'];
  const unchanged = failing('res-unchanged', e2e);
  const shader = join(copy, 'res/shaders/Basic.shader');
  const text = readFileSync(shader, 'utf8');
  const edited = text.replace(/^(\s*)color = .*;(\s*)$/m, '$1color = u_Color * 0.5;$2');
  if (unchanged.failed.length > 0 || edited === text) {
    complain(`the unchanged tree fails e2e (${unchanged.failed.join(' ')}), or ${shader} has no line "color = ...;"`);
    return false;
  }
  writeFileSync(shader, edited);
  const afterEdit = tested('res-edited', e2e);
  git('checkout', '-q', '--', 'res');
  const afterRevert = tested('res-reverted', e2e);
  if (afterEdit.failed.join(' ') !== 'e2e' || afterRevert.failed.length > 0) {
    complain(
      `after the edit e2e should fail, and it ${afterEdit.failed.length ? 'fails' : 'passes'}; ` +
        `after the revert it should pass, and it ${afterRevert.failed.length ? 'fails' : 'passes'}`,
    );
    why('res-edited', afterEdit.results);
    return false;
  }
  say('   the edit fails e2e, and the revert passes');
  return true;
}

const readme = firstChanges(readFileSync(join(copy, 'README.md'), 'utf8'));
let status = 0;
if (readme.changes.length === 0) {
  console.error(`README.md has no changes under "## ${SECTION}"`);
  process.exit(1);
}
if (!readme.intro.some((block) => block.text.split('\n').includes(FAST_COMMAND))) {
  console.error(`README.md does not offer ${FAST_COMMAND} under "## ${SECTION}"`);
  status = 1;
}
// The fast preset's tests, as CTest lists them (its JSON, from the copy's presets).
const listed = run('ctest', ['--preset', FAST_PRESET, '-N', '--show-only=json-v1'], { cwd: copy });
if (listed.status !== 0) {
  console.error(`ctest --preset ${FAST_PRESET} lists no tests: ${listed.stderr.trim()}`);
  process.exit(1);
}
const fastTests = new Set(JSON.parse(listed.stdout).tests.map((test) => test.name));
readme.changes.forEach((change, i) => {
  if (!follow(i + 1, change)) status = 1;
});
if (!resEditIsAnswered()) status = 1;
process.exit(status);
