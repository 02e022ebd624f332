// node check-links.mjs SOURCE_DIR: every relative link and every #anchor in
// README.md and docs/*.md resolves: the file is there, and the anchor is a
// heading of it, by GitHub's rule for heading anchors. Links to other sites
// are not followed (no network here). Names each link that does not resolve.
import fs from 'node:fs';
import path from 'node:path';

const root = path.resolve(process.argv[2] || '.');
const pages = ['README.md', ...fs.readdirSync(path.join(root, 'docs')).filter((name) => name.endsWith('.md'))
  .map((name) => 'docs/' + name)];

// The text outside fenced code blocks and inline code, line by line.
function proseLines(text) {
  let fenced = false;
  return text.split('\n').map((line) => {
    if (/^\s*(```|~~~)/.test(line)) {
      fenced = !fenced;
      return '';
    }
    return fenced ? '' : line.replace(/`[^`]*`/g, (code) => ' '.repeat(code.length));
  });
}

// GitHub's anchors for a page's headings: lower case, punctuation dropped, spaces
// to hyphens, and -1, -2 ... after a repeated one.
const anchorsOf = new Map();
function anchors(page) {
  if (!anchorsOf.has(page)) {
    const seen = new Map(), found = new Set();
    let fenced = false;
    for (const line of fs.readFileSync(path.join(root, page), 'utf8').split('\n')) {
      if (/^\s*(```|~~~)/.test(line))
        fenced = !fenced;
      const heading = !fenced && /^#{1,6}\s+(.*?)\s*#*\s*$/.exec(line);
      if (!heading)
        continue;
      const base = heading[1].toLowerCase().replace(/[^\p{L}\p{N}\p{M} _-]/gu, '').replace(/ /g, '-');
      const count = seen.get(base) || 0;
      seen.set(base, count + 1);
      found.add(count ? `${base}-${count}` : base);
    }
    anchorsOf.set(page, found);
  }
  return anchorsOf.get(page);
}

const broken = [];
let checked = 0;
for (const page of pages) {
  // A link's text may run over a line end.
  const prose = proseLines(fs.readFileSync(path.join(root, page), 'utf8')).join('\n');
  for (const match of prose.matchAll(/!?\[[^\]]*\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g)) {
    const target = match[1];
    if (/^[a-z][a-z0-9+.-]*:/i.test(target))
      continue;
    checked++;
    const [file, anchor] = target.split('#');
    const where = file ? path.posix.normalize(path.posix.join(path.posix.dirname(page), file)) : page;
    const line = prose.slice(0, match.index + match[0].length).split('\n').length;
    const at = `${page}:${line}: ${target}`;
    if (!fs.existsSync(path.join(root, where)))
      broken.push(`${at}: no file ${where}`);
    else if (anchor !== undefined && (!where.endsWith('.md') || !anchors(where).has(anchor)))
      broken.push(`${at}: no heading in ${where} has the anchor #${anchor}`);
  }
}
for (const line of broken)
  console.log(line);
console.log(`${checked} links in ${pages.length} pages: ${broken.length} do not resolve`);
process.exit(broken.length ? 1 : 0);
