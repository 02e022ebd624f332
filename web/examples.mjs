// The README's first changes as the page offers them: each change's diffs
// applied to the files the page edits, with the change's title and the first
// sentence of its text, on what it shows. Read from the README itself, as the
// guide (tools/guide) follows them, so the page and the README say the same.
//   node web/examples.mjs ROOT SHADER OUT: writes OUT, a module whose default
//   export is [{ title, shows, files: { path: text } }], each file one the
//   change edits: the shader file (SHADER, its path) or a C++ file the page edits.
// A change that edits a file the page cannot, or none, fails the build, naming
// the change. One whose diff does not apply to the tree as it is (a learner made
// that change, or another) is left out, with a word on standard error.
import { applyPatch, parsePatch } from 'diff';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { toString } from 'mdast-util-to-string';
import { firstChanges } from '../tools/guide/readme.mjs';
import { kEditable } from './cxx-files.mjs';

// The first sentence of a change's text, as words: its asides in parentheses
// and its Markdown left out.
export function firstSentence(prose) {
  const words = toString(fromMarkdown(prose.split(/\n\s*\n/)[0]))
    .replace(/\s+/g, ' ')
    .replace(/ \([^()]*\)/g, '');
  const end = /[.!?](?= |$)/.exec(words);
  return (end ? words.slice(0, end.index + 1) : words).trim();
}

// examplesOf(markdown, editable, read): { examples, left }: the README's
// changes, where EDITABLE lists the files the page edits and READ(path) gives a
// file's text; LEFT, [{ title, why }], those whose diff does not apply to it.
export function examplesOf(markdown, editable, read) {
  const examples = [];
  const left = [];
  for (const change of firstChanges(markdown).changes) {
    const files = {};
    let why = null;
    for (const block of change.change.filter((b) => b.kind === 'diff')) {
      for (const patch of parsePatch(block.text)) {
        const path = (patch.newFileName || '').replace(/^b\//, '');
        if (!editable.includes(path))
          throw new Error(`"${change.title}" edits ${path || 'no file'}, which the page does not edit`);
        const edited = why === null ? applyPatch(files[path] ?? read(path), patch) : false;
        if (edited === false) why ??= `its diff of ${path} does not apply to this tree`;
        else files[path] = edited;
      }
    }
    if (Object.keys(files).length === 0 && why === null) throw new Error(`"${change.title}" has no diff`);
    if (why !== null) left.push({ title: change.title, why });
    else examples.push({ title: change.title.replace(/^\d+\.\s*/, ''), shows: firstSentence(change.prose), files });
  }
  return { examples, left };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root, shader, out] = process.argv.slice(2);
  if (!root || !shader || !out) {
    console.error('usage: node web/examples.mjs ROOT SHADER OUT');
    process.exit(2);
  }
  try {
    const { examples, left } = examplesOf(
      readFileSync(join(root, 'README.md'), 'utf8'),
      [shader, ...kEditable],
      (path) => readFileSync(join(root, path), 'utf8'),
    );
    for (const { title, why } of left) console.error(`The page leaves out README.md's "${title}": ${why}.`);
    writeFileSync(
      out,
      `// Made by web/examples.mjs from README.md: its first changes.\nexport default ${JSON.stringify(examples, null, 1)};\n`,
    );
  } catch (error) {
    console.error(`README.md's first changes cannot be the page's examples: ${error.message}`);
    process.exit(1);
  }
}
