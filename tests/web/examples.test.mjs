// The page's examples (web/examples.mjs): the README's first changes applied as
// git applies them to the tree as it is, with the first sentence of what each
// shows, and those git does not apply left out (the tree has a change made);
// a README whose change the page cannot offer fails the build, naming it.
// Skipped (77) without the page's packages (./scripts/web.sh installs them).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
let examplesModule;
try {
  examplesModule = await import('../../web/examples.mjs');
} catch (error) {
  console.log(`the page's packages are not installed (${error.message}): ./scripts/web.sh installs them`);
  process.exit(77);
}
const { examplesOf, firstSentence } = examplesModule;
const { firstChanges } = await import('../../tools/guide/readme.mjs');
const { kEditable } = await import('../../web/cxx-files.mjs');

const shaderPath = 'res/shaders/Basic.shader';
const editable = [shaderPath, ...kEditable];
const readTree = (file) => fs.readFileSync(path.join(root, file), 'utf8');

// What git apply makes of CHANGE's diffs over the tree's files, by path; null where it does not apply.
function gitApplied(change) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-examples-'));
  try {
    for (const file of editable) {
      fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
      fs.writeFileSync(path.join(folder, file), readTree(file));
    }
    for (const block of change.change.filter((b) => b.kind === 'diff')) {
      if (spawnSync('git', ['apply', '-'], { cwd: folder, input: block.text }).status !== 0) return null;
    }
    const files = {};
    for (const file of editable) {
      const text = fs.readFileSync(path.join(folder, file), 'utf8');
      if (text !== readTree(file)) files[file] = text;
    }
    return files;
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test("each of the README's first changes is the files git apply makes of its diffs, or left out where it does not apply", () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const { examples, left } = examplesOf(readme, editable, readTree);
  const changes = firstChanges(readme).changes;
  assert.ok(changes.length > 0, 'the README has no first changes');
  for (const change of changes) {
    const files = gitApplied(change);
    const title = change.title.replace(/^\d+\.\s*/, '');
    const example = examples.find((e) => e.title === title);
    if (files === null) {
      assert.equal(example, undefined, `${change.title}: offered, where git does not apply it`);
      assert.match(left.find((l) => l.title === change.title)?.why ?? '', /does not apply to this tree/);
      continue;
    }
    assert.ok(example, `${change.title}: left out, where git applies it`);
    assert.deepEqual(example.files, files, change.title);
    assert.ok(example.shows.length > 0 && !/[`*(]/.test(example.shows), `${change.title}: ${example.shows}`);
  }
});

test('the first sentence of a change, in words', () => {
  const cases = [
    ['The quad pulses (in a desktop session). More follows.', 'The quad pulses.'],
    [
      'Each fragment is `u_Color` times the tint: 0.5 at the centre. Then',
      'Each fragment is u_Color times the tint: 0.5 at the centre.',
    ],
    ['A square appears\nto the right.\n\nA second paragraph.', 'A square appears to the right.'],
    ['No full stop at all', 'No full stop at all'],
  ];
  for (const [prose, sentence] of cases) assert.equal(firstSentence(prose), sentence, prose);
});

test('a change that does not apply is left out, and one the page cannot offer is refused, naming it', () => {
  const readme = (diff) =>
    `## Your first changes\n\n### 1. A change\n\n\`\`\`diff\n${diff}\`\`\`\n\nIt shows this.\n\n**Fails:** \`pictures\`\n`;
  const scene = readTree('src/Scene.h').split('\n');
  const at = scene.findIndex((line) => line.includes('kRedStep'));
  const hunk = (file, old) =>
    `--- a/${file}\n+++ b/${file}\n@@ -${at + 1},1 +${at + 1},1 @@\n-${old}\n+inline constexpr float kRedStep = 0.1f;\n`;
  const made = (diff) => examplesOf(readme(diff), editable, readTree);
  assert.match(made(hunk('src/Scene.h', scene[at])).examples[0].files['src/Scene.h'], /kRedStep = 0\.1f;/);
  assert.deepEqual(made(hunk('src/Scene.h', 'a line the file does not have')), {
    examples: [],
    left: [{ title: '1. A change', why: 'its diff of src/Scene.h does not apply to this tree' }],
  });
  assert.throws(
    () => made(hunk('tests/support/Frames.cpp', scene[at])),
    /"1\. A change" edits tests\/support\/Frames\.cpp, which the page does not edit/,
  );
  assert.throws(
    () => examplesOf('## Your first changes\n\n### 1. Words only\n\nNothing to apply.\n', editable, readTree),
    /"1\. Words only" has no diff/,
  );
});
