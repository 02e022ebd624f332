// Runs the tests' page (build-web/test) in one browser, once for each case it
// is given, and writes what the page's program did, for the web tests
// (tests/ProgramInBrowserTest.cpp) to read:
//   node run-page.mjs PAGE_FOLDER BROWSER [--no-webgl2]
// and then, on its standard input, a line for each case: CASE_JSON, a tab,
// OUT_FOLDER. The browser starts once (Firefox takes seconds of CPU to start)
// and closes when the input ends; each case has a context of its own (its
// storage, its cache) and a server of its own. BROWSER is Chromium's executable
// or Firefox's (see browsers.mjs); --no-webgl2 starts it with WebGL2 turned off.
// CASE_JSON holds window.quilvaneTest (see test-hook.js), with the shader file's
// content read from the file named by "contentFile". OUT_FOLDER gets out.txt and
// err.txt (the program's standard output and error), centres.txt ("r g b" a
// frame), frames (the whole frames asked for, as the tests' probe writes them),
// page-errors.txt and ended.txt ("yes" once the program has terminated GLFW);
// and last done.txt: empty, or why the case could not be driven.
// With "place": "Page" the shader text goes in the page's link
// (index.html#shader=...) instead; with "editFile" the driver then puts that
// text into the page's editor and presses Run, and what is written is of that
// second run. editor.txt gets what the editor showed
// first, hash.txt the link the page had at the end, rate.txt the frames a
// second it presented, shown.txt the text the page showed under its canvas.
// Ways the page cannot run: "fromDisk" opens index.html as a file, "noWebGl2"
// (--no-webgl2) is a browser with WebGL2 turned off, "loseContextAfter"
// (test-hook.js) takes the context away; "until" ends the run once the page shows that text.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { launch, programResult, settingsForTheTestHook, sleep } from './browsers.mjs';
import { serve } from '../../web/serve.mjs';

const [pageFolder, browserPath, ...options] = process.argv.slice(2);
const profiles = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-run-page-'));
const { browser, close } = await launch(browserPath, profiles, { noWebGl2: options.includes('--no-webgl2') });
try {
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const [casePath, outFolder] = line.split('\t');
    let why = '';
    try {
      await runCase(casePath, outFolder);
    } catch (error) {
      why = String((error && error.stack) || error);
    }
    // Written whole before its name is given, so that the test never reads half of it.
    fs.writeFileSync(path.join(outFolder, 'done.part'), why);
    fs.renameSync(path.join(outFolder, 'done.part'), path.join(outFolder, 'done.txt'));
    // A browser that went away ends the driver too: the test starts another.
    if (!browser.connected) break;
  }
} finally {
  await close().catch(() => {});
  fs.rmSync(profiles, { recursive: true, force: true });
}

async function runCase(casePath, outFolder) {
  const testCase = JSON.parse(fs.readFileSync(casePath, 'utf8'));
  testCase.content = testCase.contentFile ? fs.readFileSync(testCase.contentFile).toString('base64') : '';
  delete testCase.contentFile;
  const edit = testCase.editFile ? fs.readFileSync(testCase.editFile, 'utf8') : null;
  delete testCase.editFile;

  const { server, url } = await serve(pageFolder);
  const context = await browser.createBrowserContext();
  const pageErrors = [];
  let result = null,
    editor = '',
    hash = '',
    shown = '';
  try {
    const page = await context.newPage();
    // A desktop's window, where the program stays in view as Run is pressed:
    // Chromium draws no frame of another origin (the program's) out of view.
    await page.setViewport({ width: 1280, height: 800 });
    page.on('pageerror', (error) => pageErrors.push(String(error.message).split('\n')[0]));
    await page.evaluateOnNewDocument(settingsForTheTestHook, testCase);
    const link =
      testCase.place === 'Page'
        ? '#shader=' + encodeURIComponent(Buffer.from(testCase.content, 'base64').toString('utf8'))
        : '';
    await page.goto(testCase.fromDisk ? 'file://' + path.resolve(pageFolder, 'index.html') : url + link);
    // The program ends after closeAfter frames; a page that died never does.
    const finished = async () => {
      const deadline = Date.now() + 60000;
      let ended = null;
      while (Date.now() < deadline) {
        const until =
          testCase.until &&
          (await page.evaluate((text) => document.getElementById('output').textContent.includes(text), testCase.until));
        ended = await programResult(page);
        if ((ended && (ended.ended || until)) || (until && testCase.fromDisk) || pageErrors.length) break;
        ended = null;
        await sleep(50);
      }
      return ended || (await programResult(page));
    };
    result = await finished();
    // The editor loads beside the program: its text, once it is there.
    const editorText = () =>
      page.evaluate(() => (window.quilvanePage.editor ? window.quilvanePage.editor.text() : null));
    for (const deadline = Date.now() + 30000; Date.now() < deadline && !testCase.fromDisk; ) {
      editor = await editorText();
      if (editor !== null || pageErrors.length) break;
      await sleep(50);
    }
    editor = editor || '';
    if (edit !== null && result && result.ended) {
      await page.evaluate((text) => {
        const view = window.quilvanePage.editor.view;
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      }, edit);
      const runs = await page.evaluate(() => window.quilvanePage.runs);
      await page.click('#run');
      const started = Date.now() + 30000;
      while (Date.now() < started && (await page.evaluate(() => window.quilvanePage.runs)) === runs) await sleep(50);
      result = await finished();
    }
    hash = await page.evaluate(() => location.hash);
    shown = await page.evaluate(() => document.getElementById('output').textContent);
  } finally {
    await context.close();
    server.close();
  }

  pageErrors.push(...((result && result.errors) || []));
  const lines = (list) => (list || []).map((line) => line + '\n').join('');
  fs.writeFileSync(path.join(outFolder, 'out.txt'), lines(result && result.out));
  fs.writeFileSync(path.join(outFolder, 'err.txt'), lines(result && result.err));
  fs.writeFileSync(path.join(outFolder, 'centres.txt'), lines(result && result.centres.map((c) => c.join(' '))));
  fs.writeFileSync(path.join(outFolder, 'page-errors.txt'), lines(pageErrors));
  fs.writeFileSync(path.join(outFolder, 'ended.txt'), result && result.ended ? 'yes\n' : 'no\n');
  fs.writeFileSync(path.join(outFolder, 'editor.txt'), editor);
  fs.writeFileSync(path.join(outFolder, 'hash.txt'), hash);
  fs.writeFileSync(path.join(outFolder, 'shown.txt'), shown);
  const frameCount = result ? result.centres.length : 0;
  fs.writeFileSync(
    path.join(outFolder, 'rate.txt'),
    frameCount > 1 && result.lastSwap > result.firstSwap
      ? `${(((frameCount - 1) * 1000) / (result.lastSwap - result.firstSwap)).toFixed(1)}\n`
      : '',
  );
  const frames = [];
  for (const frame of (result && result.frames) || []) {
    const size = Buffer.alloc(8);
    size.writeInt32LE(frame.width, 0);
    size.writeInt32LE(frame.height, 4);
    frames.push(size, Buffer.from(frame.rgba, 'base64'));
  }
  fs.writeFileSync(path.join(outFolder, 'frames'), Buffer.concat(frames));
}
