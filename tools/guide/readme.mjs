// The README's "Your first changes", read as Markdown: each "### " section is a
// change. Its ```diff and ```sh blocks before the paragraph that starts
// "**Fails:**" are the change; that paragraph's leading list of `names` are the
// CTest tests the change makes fail; the blocks after it are the follow-up,
// after which every test passes. The prose is the change's text outside its
// blocks, up to the **Fails:** paragraph, as written.
import { fromMarkdown } from 'mdast-util-from-markdown';
import { toString } from 'mdast-util-to-string';

export const SECTION = 'Your first changes';

const blockKinds = new Set(['diff', 'sh']);

// The names a **Fails:** paragraph lists right after its label: `a`, `b` and `c`.
function failsOf(paragraph) {
  const [label, ...rest] = paragraph.children;
  if (label?.type !== 'strong' || toString(label) !== 'Fails:') return null;
  const names = [];
  for (const node of rest) {
    if (node.type === 'inlineCode') names.push(node.value);
    else if (!(node.type === 'text' && /^[\s,]*(and\s*)?$/.test(node.value))) break;
  }
  return names;
}

// firstChanges(markdown): { intro: [{ kind, text }], changes: [{ title, change,
// fails, prose, then }] }, where fails is null for a change without the line.
export function firstChanges(markdown) {
  const nodes = fromMarkdown(markdown).children;
  const start = nodes.findIndex((n) => n.type === 'heading' && n.depth === 2 && toString(n) === SECTION);
  if (start < 0) return { intro: [], changes: [] };
  const intro = [];
  const changes = [];
  let current = null;
  for (const node of nodes.slice(start + 1)) {
    if (node.type === 'heading' && node.depth <= 2) break;
    if (node.type === 'heading' && node.depth === 3) {
      current = { title: toString(node), change: [], fails: null, prose: [], then: [] };
      changes.push(current);
      continue;
    }
    if (node.type === 'code') {
      if (!blockKinds.has(node.lang)) continue;
      const block = { kind: node.lang, text: `${node.value}\n` };
      if (current === null) intro.push(block);
      else (current.fails === null ? current.change : current.then).push(block);
      continue;
    }
    if (current === null || current.fails !== null) continue;
    const fails = node.type === 'paragraph' ? failsOf(node) : null;
    if (fails !== null) current.fails = fails;
    else current.prose.push(markdown.slice(node.position.start.offset, node.position.end.offset));
  }
  return { intro, changes: changes.map((c) => ({ ...c, prose: c.prose.join('\n\n') })) };
}
