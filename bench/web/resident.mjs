// What the page's measurements share.
import fs from 'node:fs';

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
