// Runs the tests' page (build-web/test) once in a browser and writes what it
// did, for the web tests (tests/ProgramInBrowserTest.cpp) to read:
//   node run-page.mjs PAGE_FOLDER BROWSER PUPPETEER_FOLDER CASE_JSON OUT_FOLDER
// BROWSER is Chromium's executable (run headless, on SwiftShader) or Firefox's
// (driven over WebDriver BiDi, in a window on the display DISPLAY names:
// headless Firefox with no display gives no WebGL2).
// CASE_JSON holds window.quilvaneTest (see test-hook.js), with the shader file's
// content read from the file named by "contentFile". OUT_FOLDER gets out.txt and
// err.txt (the program's standard output and error), centres.txt ("r g b" a
// frame), frames (the whole frames asked for, as the tests' probe writes them),
// page-errors.txt and ended.txt ("yes" once the program has terminated GLFW).
// With "place": "Link" the shader text goes in the page's link
// (index.html#shader=...) instead; with "edit" (base64, like "content") the
// driver then types that text into the page's editor and presses Run, and what
// is written is of that second run. editor.txt gets what the editor showed
// first, hash.txt the link the page had at the end, rate.txt the frames a
// second it presented, shown.txt the text the page showed under its canvas.
// Ways the page cannot run: "fromDisk" opens index.html as a file, "noWebGl2"
// starts the browser with WebGL2 turned off, "loseContextAfter" (test-hook.js)
// takes the context away; "until" ends the run once the page shows that text.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { serve } from './serve.mjs';

const [pageFolder, browserPath, puppeteerFolder, casePath, outFolder] = process.argv.slice(2);
const firefox = path.basename(browserPath).includes('firefox');
const puppeteer = createRequire(path.join(path.resolve(puppeteerFolder), 'x.js'))('puppeteer-core');
const testCase = JSON.parse(fs.readFileSync(casePath, 'utf8'));
testCase.content = testCase.contentFile ? fs.readFileSync(testCase.contentFile).toString('base64') : '';
delete testCase.contentFile;
const edit = testCase.editFile ? fs.readFileSync(testCase.editFile, 'utf8') : null;
delete testCase.editFile;

const { server, url } = await serve(pageFolder);
const profile = fs.mkdtempSync(path.join(outFolder, 'profile-'));
let browser;
if (firefox) {
  // No network but the loopback: nothing to update, report or look up.
  const prefs = { 'app.update.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
    'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
    'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false };
  if (testCase.noWebGl2)
    prefs['webgl.enable-webgl2'] = false;
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: browserPath, headless: false,
    userDataDir: profile, extraPrefsFirefox: prefs });
} else {
  // SwiftShader through ANGLE: WebGL2 in software. No network but the loopback.
  const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'];
  // Chromium will not start as root with its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0)
    args.push('--no-sandbox');
  if (testCase.noWebGl2)
    args.push('--disable-webgl2');
  browser = await puppeteer.launch({ executablePath: browserPath, args, userDataDir: profile });
}
const pageErrors = [];
let result = null, editor = '', hash = '', shown = '';
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error.message).split('\n')[0]));
  await page.evaluateOnNewDocument((test) => { window.quilvaneTest = test; }, testCase);
  const link = testCase.place === 'Link'
    ? '#shader=' + encodeURIComponent(Buffer.from(testCase.content, 'base64').toString('utf8')) : '';
  await page.goto(testCase.fromDisk ? 'file://' + path.resolve(pageFolder, 'index.html') : url + link);
  // The program ends after closeAfter frames; a page that died never does.
  const finished = async () => {
    const deadline = Date.now() + 60000;
    let ended = null;
    while (Date.now() < deadline) {
      try {
        ended = await page.evaluate((until) => window.quilvaneResult && (window.quilvaneResult.ended ||
          (until && document.getElementById('output').textContent.includes(until))) ? window.quilvaneResult : null,
        testCase.until || '');
      } catch {
        // The document went away under the question (a reload): ask the next one.
        ended = null;
      }
      if (ended || pageErrors.length)
        break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return ended || await page.evaluate(() => window.quilvaneResult || null);
  };
  result = await finished();
  editor = await page.evaluate(() => document.getElementById('shader').value);
  if (edit !== null && result && result.ended) {
    await page.evaluate((text) => {
      document.getElementById('shader').value = text;
      window.quilvaneBeforeRun = true;
    }, edit);
    // Run sets the link, a navigation within the page, then reloads it: wait
    // for the new document, which does not have the mark.
    await page.click('#run');
    const reloaded = Date.now() + 30000;
    while (Date.now() < reloaded &&
           await page.evaluate(() => window.quilvaneBeforeRun === true).catch(() => true))
      await new Promise((resolve) => setTimeout(resolve, 50));
    result = await finished();
  }
  hash = await page.evaluate(() => location.hash);
  shown = await page.evaluate(() => document.getElementById('output').textContent);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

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
fs.writeFileSync(path.join(outFolder, 'rate.txt'), frameCount > 1 && result.lastSwap > result.firstSwap
  ? `${((frameCount - 1) * 1000 / (result.lastSwap - result.firstSwap)).toFixed(1)}\n` : '');
const frames = [];
for (const frame of (result && result.frames) || []) {
  const size = Buffer.alloc(8);
  size.writeInt32LE(frame.width, 0);
  size.writeInt32LE(frame.height, 4);
  frames.push(size, Buffer.from(frame.rgba, 'base64'));
}
fs.writeFileSync(path.join(outFolder, 'frames'), Buffer.concat(frames));
