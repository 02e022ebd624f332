// What the page's measurements share.
import fs from 'node:fs';
import path from 'node:path';
import { sleep } from '../../tests/web/browsers.mjs';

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

// Every frame of the page stamps, on the top window and on the wall clock that
// the top page's navigation start (timeOrigin) is on too, the first time it
// reaches each milestone of its start: the wasm's compile asked for and done,
// the first shader compile and buffer (main setting up the scene), the first
// drawElements.
// (The program's frame has an origin of its own: its stamps come to the top by
// a message, on the wall clock, which the top takes onto its own.)
export function stampMilestones() {
  if (window === window.top) {
    const stamps = (window.quilvaneStamps = {});
    window.addEventListener('message', (event) => {
      const { type, name, at } = event.data || {};
      if (type === 'quilvane-stamp' && stamps[name] === undefined) stamps[name] = at - performance.timeOrigin;
    });
  }
  const once = (name) => {
    window.top.postMessage({ type: 'quilvane-stamp', name, at: performance.timeOrigin + performance.now() }, '*');
  };
  const wrap = (owner, name, before, after) => {
    const original = owner && owner[name];
    if (!original) return;
    owner[name] = function (...args) {
      once(before);
      const result = original.apply(this, args);
      if (after && result && typeof result.then === 'function')
        result.then(
          () => once(after),
          () => {},
        );
      return result;
    };
  };
  wrap(WebAssembly, 'instantiateStreaming', 'wasm compile asked', 'wasm instantiated');
  wrap(WebAssembly, 'instantiate', 'wasm compile asked', 'wasm instantiated');
  const gl = window.WebGL2RenderingContext && WebGL2RenderingContext.prototype;
  wrap(gl, 'compileShader', 'first shader compile');
  wrap(gl, 'bufferData', 'first buffer');
  wrap(gl, 'drawElements', 'first draw');
}

// What a load's window and frames fetched: each file's request and last byte,
// on the top page's clock.
export function fetched() {
  const files = {};
  const from = (view) => {
    const shift = view.performance.timeOrigin - window.performance.timeOrigin;
    for (const entry of view.performance.getEntriesByType('resource')) {
      const name = entry.name.split('/').pop().split('?')[0] || 'index.html';
      if (!(name in files))
        files[name] = {
          start: entry.startTime + shift,
          end: entry.responseEnd + shift,
          bytes: entry.transferSize,
        };
    }
    for (const frame of view.document.querySelectorAll('iframe')) {
      try {
        from(frame.contentWindow);
      } catch {
        // Another origin's frame.
      }
    }
  };
  const navigation = performance.getEntriesByType('navigation')[0];
  files[location.pathname.split('/').pop() || 'index.html'] = {
    start: 0,
    end: navigation.responseEnd,
    bytes: navigation.transferSize,
  };
  from(window);
  return files;
}

// One load in a fresh context, as a first visit: when it first drew, and its
// breakdown. SECOND: the same context loads it again first (its files cached).
export async function firstFrame(browser, url, second = false) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(stampMilestones);
    for (let load = second ? 2 : 1; load > 0; --load) {
      await page.goto(url);
      for (const deadline = Date.now() + 60000; ; await sleep(20)) {
        const stamps = await page.evaluate(() => window.quilvaneStamps);
        if (stamps && stamps['first draw'] !== undefined) break;
        if (Date.now() > deadline) throw new Error('no drawElements within 60 s at ' + url);
      }
      // The files fetched after the first draw (the editor) are listed too: they count for nothing here.
      if (load === 1)
        return { ...(await page.evaluate(() => window.quilvaneStamps)), files: await page.evaluate(fetched) };
    }
  } finally {
    await context.close();
  }
}

// One kind's loads (each its milestones and files, as firstFrame gives them),
// in one line: each file's request and last byte, then each milestone,
// medians in ms from the navigation's start, in the order they came. Files
// asked for after the first draw (the editor) are left out.
export function breakdown(loads) {
  const at = (of, read) => median(of.map(read));
  const drawn = at(loads, (load) => load['first draw']);
  const files = [...new Set(loads.flatMap((load) => Object.keys(load.files)))]
    .map((name) => [name, loads.map((load) => load.files[name]).filter(Boolean)])
    .filter(([, of]) => of.length && at(of, (file) => file.start) <= drawn)
    .map(([name, of]) => [
      at(of, (file) => file.start),
      `${name} ${at(of, (file) => file.start).toFixed(0)}-${at(of, (file) => file.end).toFixed(0)} ` +
        `(${at(of, (file) => file.bytes)} B)`,
    ]);
  const milestones = [...new Set(loads.flatMap((load) => Object.keys(load)))]
    .filter((name) => name !== 'files')
    .map((name) => {
      const ms = at(
        loads.filter((load) => load[name] !== undefined),
        (load) => load[name],
      );
      return [ms, `${name} ${ms.toFixed(0)}`];
    });
  return [...files, ...milestones]
    .sort((a, b) => a[0] - b[0])
    .map((item) => item[1])
    .join(', ');
}
