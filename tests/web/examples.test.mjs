// The page's examples (web/examples.mjs): the README's first changes applied as
// git applies them, with the first sentence of what each shows; and a README
// whose change the page cannot offer fails the build, naming the change.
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
const readShipped = (file) => fs.readFileSync(path.join(root, file), 'utf8');

test("each of the README's first changes is the files git apply makes of its diffs", () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const examples = examplesOf(readme, editable, readShipped);
  const changes = firstChanges(readme).changes;
  assert.equal(examples.length, changes.length);
  examples.forEach((example, i) => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-examples-'));
    try {
      for (const file of editable) {
        fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
        fs.writeFileSync(path.join(folder, file), readShipped(file));
      }
      for (const block of changes[i].change.filter((b) => b.kind === 'diff')) {
        const applied = spawnSync('git', ['apply', '-'], { cwd: folder, input: block.text, encoding: 'utf8' });
        assert.equal(applied.status, 0, `git apply of "${changes[i].title}": ${applied.stderr}`);
      }
      const changed = editable.filter((file) => fs.readFileSync(path.join(folder, file), 'utf8') !== readShipped(file));
      assert.deepEqual(Object.keys(example.files).sort(), changed.sort(), example.title);
      for (const file of changed)
        assert.equal(
          example.files[file],
          fs.readFileSync(path.join(folder, file), 'utf8'),
          `${example.title}: ${file}`,
        );
      assert.ok(example.shows.length > 0 && !/[`*(]/.test(example.shows), `${example.title}: ${example.shows}`);
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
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

test('a change the page cannot offer is refused, naming it', () => {
  const readme = (diff) =>
    `## Your first changes\n\n### 1. A change\n\n\`\`\`diff\n${diff}\`\`\`\n\nIt shows this.\n\n**Fails:** \`pictures\`\n`;
  const scene = readShipped('src/Scene.h').split('\n');
  const at = scene.findIndex((line) => line.includes('kRedStep'));
  const hunk = (file, old) =>
    `--- a/${file}\n+++ b/${file}\n@@ -${at + 1},1 +${at + 1},1 @@\n-${old}\n+inline constexpr float kRedStep = 0.1f;\n`;
  const cases = [
    [hunk('src/Scene.h', scene[at]), null],
    [
      hunk('tests/support/Frames.cpp', scene[at]),
      /"1\. A change" edits tests\/support\/Frames\.cpp, which the page does not edit/,
    ],
    [hunk('src/Scene.h', 'a line the file does not have'), /"1\. A change": its diff of src\/Scene\.h does not apply/],
  ];
  for (const [diff, refused] of cases) {
    const made = () => examplesOf(readme(diff), editable, readShipped);
    if (refused === null) assert.match(made()[0].files['src/Scene.h'], /kRedStep = 0\.1f;/);
    else assert.throws(made, refused);
  }
  assert.throws(
    () => examplesOf('## Your first changes\n\n### 1. Words only\n\nNothing to apply.\n', editable, readShipped),
    /"1\. Words only" has no diff/,
  );
});
