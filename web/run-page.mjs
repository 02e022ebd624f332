// Runs the tests' page (build-web/test) once in headless Chromium and writes
// what it did, for the web tests (tests/ProgramInBrowserTest.cpp) to read:
//   node run-page.mjs PAGE_FOLDER CHROMIUM PUPPETEER_FOLDER CASE_JSON OUT_FOLDER
// CASE_JSON holds window.quilvaneTest (see test-hook.js), with the shader file's
// content read from the file named by "contentFile". OUT_FOLDER gets out.txt and
// err.txt (the program's standard output and error), centres.txt ("r g b" a
// frame), frames (the whole frames asked for, as the tests' probe writes them),
// page-errors.txt and ended.txt ("yes" once the program has terminated GLFW).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { serve } from './serve.mjs';

const [pageFolder, chromium, puppeteerFolder, casePath, outFolder] = process.argv.slice(2);
const puppeteer = createRequire(path.join(path.resolve(puppeteerFolder), 'x.js'))('puppeteer-core');
const testCase = JSON.parse(fs.readFileSync(casePath, 'utf8'));
testCase.content = testCase.contentFile ? fs.readFileSync(testCase.contentFile).toString('base64') : '';
delete testCase.contentFile;

const { server, url } = await serve(pageFolder);
// SwiftShader through ANGLE: WebGL2 in software. No network but the loopback.
const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'];
// Chromium will not start as root with its sandbox; users are not root.
if (process.getuid && process.getuid() === 0)
  args.push('--no-sandbox');
const profile = fs.mkdtempSync(path.join(outFolder, 'profile-'));
const browser = await puppeteer.launch({ executablePath: chromium, args, userDataDir: profile });
const pageErrors = [];
let result = null;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error.message).split('\n')[0]));
  await page.evaluateOnNewDocument((test) => { window.quilvaneTest = test; }, testCase);
  await page.goto(url);
  // The program ends after closeAfter frames; a page that died never does.
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    result = await page.evaluate(() => window.quilvaneResult && window.quilvaneResult.ended
      ? window.quilvaneResult : null);
    if (result || pageErrors.length)
      break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (!result)
    result = await page.evaluate(() => window.quilvaneResult || null);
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
const frames = [];
for (const frame of (result && result.frames) || []) {
  const size = Buffer.alloc(8);
  size.writeInt32LE(frame.width, 0);
  size.writeInt32LE(frame.height, 4);
  frames.push(size, Buffer.from(frame.rgba, 'base64'));
}
fs.writeFileSync(path.join(outFolder, 'frames'), Buffer.concat(frames));
