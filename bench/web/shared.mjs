// What the page's measurements share.
import fs from 'node:fs';
import path from 'node:path';

// The resident memory of the browser's processes, in MiB: the browser and every process under it.
export function residentMiB(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone while read.
    }
  }
  let kib = 0;
  for (const pending = [root]; pending.length; ) {
    const pid = pending.pop();
    try {
      kib += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
    } catch {
      // A process without memory of its own, or gone.
    }
    pending.push(...(children.get(pid) || []));
  }
  return Math.round(kib / 1024);
}

// The middle of VALUES (the mean of the two middle ones for an even count).
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b),
    middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// What a first frame is measured on, by name: the page, the same program in a
// frame of a page that holds nothing else (framed.html, served with the page's
// files: withFramedPage), the program without the editor (its frame, opened
// alone), and raw WebGL2, checked or not, and checked in a frame of a bare page
// (raw-framed.html: the yardstick for the page, as the frame alone's is the checked raw page).
export function firstFrameKinds(pageUrl, rawUrl) {
  return {
    page: pageUrl,
    framed: pageUrl + 'framed.html',
    program: pageUrl + 'program.html',
    raw: rawUrl + 'raw.html',
    checked: rawUrl + 'raw.html?checked',
    'checked framed': rawUrl + 'raw-framed.html',
  };
}

// The page's files, with framed.html and its script beside them, in a new folder under
// OUT_FOLDER (links to the files): the frame is then of the program's own
// origin, as the page's is. The caller removes it (the links, not the files).
export function withFramedPage(pageFolder, outFolder) {
  const folder = fs.mkdtempSync(path.join(outFolder, 'page-'));
  const real = fs.realpathSync(pageFolder);
  for (const name of fs.readdirSync(real)) fs.symlinkSync(path.join(real, name), path.join(folder, name));
  for (const name of ['framed.html', 'framed.js'])
    fs.copyFileSync(new URL(`./${name}`, import.meta.url), path.join(folder, name));
  return folder;
}
