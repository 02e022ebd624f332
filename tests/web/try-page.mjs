// Tries the tests' page (build-web/test) as a visitor does, one scenario at a
// time, with the keyboard, the buttons, the address and Back and Forward, and
// writes what it saw, for the web tests (tests/PageInBrowserTest.cpp) to hold:
//   node try-page.mjs PAGE_FOLDER BROWSER PUPPETEER_FOLDER SCENARIO TEXTS_FOLDER OUT_FOLDER
// TEXTS_FOLDER holds the shader texts the scenario uses (NAME.shader). OUT_FOLDER
// gets seen.txt: a line "KEY VALUE" for each thing seen (a value on one line,
// with its line feeds written \n), including "failed-requests" and "page-errors".
import fs from 'node:fs';
import path from 'node:path';
import { launch, programResult, sleep } from './browsers.mjs';
import { serve } from '../../web/serve.mjs';

const [pageFolder, browserPath, puppeteerFolder, scenario, textsFolder, outFolder] = process.argv.slice(2);
const text = (name) => fs.readFileSync(path.join(textsFolder, name + '.shader'), 'utf8');
const hashOf = (value) => '#shader=' + encodeURIComponent(value);

const seen = [];
const see = (key, value) => seen.push(key + ' ' + String(value).replace(/\\/g, '\\\\').replace(/\n/g, '\\n'));

const { server, url } = await serve(pageFolder);
const { browser, close } = await launch(browserPath, puppeteerFolder, outFolder);
const failed = [], pageErrors = [];
let page;

async function until(what, condition, seconds = 30) {
  for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline;) {
    const value = await condition().catch(() => null);
    if (value)
      return value;
    await sleep(50);
  }
  throw new Error('waited ' + seconds + ' s for ' + what);
}
// Opens the page at ADDRESS and waits for its editor, which loads once the program has drawn.
async function load(address) {
  await page.goto(address);
  await until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
}
const editorText = () => page.evaluate(() => window.quilvanePage.editor.text());
const runs = () => page.evaluate(() => window.quilvanePage.runs);
// The centre of the latest frame of the program now running, once it has drawn `frames`.
async function centreAfter(frames) {
  const result = await until(frames + ' frames of the program', async () => {
    const now = await programResult(page);
    return now && now.centres.length >= frames ? now : null;
  });
  pageErrors.push(...result.errors);
  return result.centres[result.centres.length - 1].join(',');
}
// Runs that follow an action: waits for the page to start a new program.
async function newRun(action) {
  const before = await runs();
  await action();
  await until('a new run', async () => (await runs()) > before);
}
async function diagnosticsSeen(count = 1) {
  return until(count + ' marks', async () => {
    const marks = await page.evaluate(() => window.quilvanePage.editor.diagnostics());
    return marks.length >= count ? marks : null;
  });
}
const lineList = (marks) => [...new Set(marks.map((mark) => mark.line))].join(',');
// Ctrl+KEY in the editor, as a visitor types it.
async function control(key) {
  await page.focus('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}
const pressRunKeys = () => control('Enter');
async function replaceText(value) {
  await page.evaluate((wanted) => {
    const view = window.quilvanePage.editor.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: wanted } });
  }, value);
}

const scenarios = {
  // The program's errors as marks: gutter, underline, message on hover; both stages;
  // a file without a stage's directive.
  async marks() {
    await load(url + hashOf(text('fragment-error')));
    let marks = await diagnosticsSeen();
    see('fragment-lines', lineList(marks));
    see('fragment-severities', [...new Set(marks.map((mark) => mark.severity))].join(','));
    see('gutter-marks', await page.$$eval('.cm-lint-marker-error', (found) => found.length));
    see('underlined', await page.$$eval('.cm-lintRange-error', (found) => found.map((e) => e.textContent).join('|')));
    await page.hover('.cm-lintRange-error');
    see('hover', await until('the mark\'s tooltip', () => page.$eval('.cm-tooltip-lint', (tip) => tip.textContent)));
    await replaceText(text('vertex-error'));
    await newRun(pressRunKeys);
    marks = await diagnosticsSeen();
    see('vertex-lines', lineList(marks));
    await replaceText(text('no-fragment'));
    await newRun(() => page.click('#run'));
    marks = await diagnosticsSeen();
    see('no-fragment-lines', lineList(marks));
    see('no-fragment-message', marks[0].message);
    see('shown', await page.$eval('#output', (output) => output.textContent));
  },

  // Run keeps the editor as it was: its document, undo history, cursor; and the address.
  async run() {
    await load(url);
    await centreAfter(2);
    await page.evaluate(() => { window.quilvaneMark = 'kept'; });
    await control('End');
    await page.keyboard.type('\n// an edit');
    const head = () => page.evaluate(() => window.quilvanePage.editor.view.state.selection.main.head);
    see('cursor-before', await head());
    await newRun(pressRunKeys);
    await centreAfter(2);
    see('mark', await page.evaluate(() => window.quilvaneMark));
    see('address', await page.evaluate(() => location.href.slice(location.origin.length)));
    see('cursor-after', await head());
    see('edited', (await editorText()).endsWith('\n// an edit'));
    await control('z');
    see('undone-to-shipped', (await editorText()) === text('shipped'));
  },

  // An address whose text changes runs it: a link pasted into the open page, Back, Forward.
  async address() {
    await load(url + hashOf(text('green')));
    see('first-centre', await centreAfter(2));
    see('first-editor', (await editorText()) === text('green'));
    await newRun(() => page.goto(url + hashOf(text('red'))));
    see('pasted-centre', await centreAfter(2));
    see('pasted-editor', (await editorText()) === text('red'));
    await newRun(() => page.goBack());
    see('back-centre', await centreAfter(2));
    see('back-editor', (await editorText()) === text('green'));
    await newRun(() => page.goForward());
    see('forward-centre', await centreAfter(2));
    see('forward-editor', (await editorText()) === text('red'));
  },

  // The link is current as the text changes; one too long for an address says so.
  async link() {
    await load(url);
    await centreAfter(1);
    await page.focus('.cm-content');
    await page.keyboard.type('// typed ');
    await sleep(500);
    const href = await page.$eval('#link', (link) => link.getAttribute('href'));
    see('link-carries-text', href !== null && href.startsWith(url + '#shader=') &&
      decodeURIComponent(href.slice((url + '#shader=').length)) === await editorText());
    await replaceText(text('shipped') + '// ' + 'x'.repeat(1100000) + '\n');
    await sleep(500);
    see('long-link', await page.$eval('#link', (link) => link.getAttribute('href')));
    see('long-note', await page.$eval('#note', (note) => note.textContent));
  },

  // Reset brings back the shipped file, runs it, and can be undone.
  async reset() {
    await load(url + hashOf(text('green')));
    await centreAfter(2);
    await newRun(() => page.click('#reset'));
    see('reset-centre', await centreAfter(2));
    see('reset-editor', (await editorText()) === text('shipped'));
    await control('z');
    see('undone-to-green', (await editorText()) === text('green'));
  },

  // A program that reports every frame: the pane folds and bounds it, the streams keep every line.
  async fold() {
    await load(url + hashOf(text('unlinked')));
    await centreAfter(300);
    const result = await programResult(page);
    see('written', result.out.length);
    see('pane-lines', await page.$eval('#output', (output) => output.childElementCount));
    see('pane-count', await page.$eval('#output', (output) => output.lastElementChild.textContent.trim()));
    see('pane', await page.$eval('#output', (output) => output.textContent.split('\n').slice(0, 40).join('\n')));
  },

  // Pages whose files are not all there, or not whole (PAGE_FOLDER holds one
  // page a folder): each says which, and why.
  async broken() {
    for (const name of fs.readdirSync(pageFolder).sort()) {
      const broken = await serve(path.join(pageFolder, name));
      try {
        await page.goto(broken.url);
        await until('a reason', () => page.$eval('#output', (output) => /could not be loaded/.test(output.textContent)));
        await sleep(500);
        see('shown-' + name, await page.$eval('#output', (output) => output.textContent));
      } finally {
        broken.server.close();
      }
    }
    // The files are missing on purpose, and the program cannot start without them.
    failed.length = 0;
    pageErrors.length = 0;
  },

  // Tab from the top of the page: through the program's frame (a ring shows
  // it), into the editor, where Tab indents, and out by Escape then Tab; what
  // names the editor, and what a screen reader is told of the run.
  async keyboard() {
    await load(url);
    await centreAfter(2);
    const where = () => page.evaluate(() => {
      const at = document.activeElement;
      if (!at || at === document.body) return 'body';
      return at.id || String(at.className).split(' ')[0] || at.tagName.toLowerCase();
    });
    const path = [];
    let frameRing = '';
    for (let press = 0; press < 6 && path[path.length - 1] !== 'cm-content'; ++press) {
      await page.keyboard.press('Tab');
      path.push(await where());
      if (path[path.length - 1] === 'program')
        frameRing = await page.$eval('#program', (frame) => getComputedStyle(frame).outlineStyle);
    }
    see('tab-path', path.join(','));
    see('frame-ring', frameRing);
    see('editor-ring', await page.$eval('.cm-editor', (editor) => {
      const style = getComputedStyle(editor);
      return editor.classList.contains('cm-focused') ? style.outlineStyle + ' ' + style.outlineColor : 'unfocused';
    }));
    const before = await editorText();
    await page.keyboard.press('Tab');
    see('tab-in-editor', (await where()) + ' ' + ((await editorText()) !== before ? 'indented' : 'unchanged'));
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    see('escape-tab', await where());
    see('hint', await page.$eval('.hint', (hint) => hint.textContent.replace(/\s+/g, ' ')));
    see('editor-name', await page.$eval('.cm-content', (content) =>
      document.getElementById(content.getAttribute('aria-labelledby')).textContent));
    see('name-element', await page.$eval('#shader-label', (label) => label.tagName.toLowerCase()));
    see('announce-role', await page.$eval('#announce', (region) => region.getAttribute('role')));
    see('announced', await until('the run announced', () =>
      page.$eval('#announce', (region) => region.textContent)));
  },

  // What the visitor typed stays through a reload, until Reset; a link opened
  // over it runs the link's text, and Ctrl+Z brings the typed one back.
  async kept() {
    await load(url);
    await centreAfter(2);
    await control('End');
    await page.keyboard.type('\n// kept across a reload');
    const typed = await editorText();
    await page.reload();
    await until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
    see('reloaded-editor', (await editorText()) === typed);
    see('reloaded-runs', await runs());
    see('reloaded-note', await page.$eval('#kept', (kept) => kept.textContent));
    await newRun(() => page.click('#reset'));
    await page.reload();
    await until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
    see('reset-editor', (await editorText()) === text('shipped'));
    see('reset-note', await page.$eval('#kept', (kept) => kept.textContent));
    await control('End');
    await page.keyboard.type('\n// typed before a link');
    const beforeLink = await editorText();
    await page.goto('about:blank');
    await load(url + hashOf(text('green')));
    see('link-editor', (await editorText()) === text('green'));
    see('link-centre', await centreAfter(2));
    see('link-note', await page.$eval('#kept', (kept) => kept.textContent));
    await control('z');
    see('undone-to-typed', (await editorText()) === beforeLink);
    await page.reload();
    await until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
    see('link-reloaded', (await editorText()) === beforeLink);
  },

  // A run whose context the browser takes back, as a shader that never ends
  // makes it: the page says so, and the reload that follows runs nothing until
  // the visitor presses Run.
  async lost() {
    await load(url);
    await centreAfter(2);
    await control('End');
    await page.keyboard.type('\n// never ends');
    const typed = await editorText();
    await page.evaluate(() => { window.quilvaneTest.loseContextAfter = 2; });
    await newRun(pressRunKeys);
    await until('the lost context said', () =>
      page.$eval('#output', (output) => /took the WebGL context back/.test(output.textContent)));
    see('lost-shown', await page.$eval('#output', (output) => output.textContent));
    await sleep(1000);
    await page.reload();
    await until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
    await sleep(1000);
    see('held-runs', await runs());
    see('held-frame', await page.evaluate(() => Boolean(document.getElementById('program'))));
    see('held-editor', (await editorText()) === typed);
    see('held-shown', await page.$eval('#output', (output) => output.textContent));
    await newRun(() => page.click('#run'));
    see('run-centre', await centreAfter(2));
  },

  // A lone surrogate, as a broken paste leaves it: a clear error, never a throw.
  async surrogate() {
    await load(url);
    await centreAfter(1);
    await page.evaluate(() => {
      const view = window.quilvanePage.editor.view;
      view.dispatch({ changes: { from: view.state.doc.line(5).from, insert: '// \uD800\n' } });
    });
    const before = await runs();
    await page.click('#run');
    await sleep(500);
    see('runs-started', (await runs()) - before);
    see('shown', await page.$eval('#output', (output) => output.textContent));
    see('lines', lineList(await diagnosticsSeen()));
    see('link', await page.$eval('#link', (link) => link.getAttribute('href')));
    see('note', await page.$eval('#note', (note) => note.textContent));
  },
};

try {
  page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error.message).split('\n')[0]));
  page.on('requestfailed', (request) => {
    // Firefox's driver marks the requests of a frame taken away (each Run's
    // last frame) as failed after they finished ("Parent browsing context was
    // disposed", "Browsing context already closed."); no visitor sees a failure there.
    const why = request.failure()?.errorText || '';
    if (!/browsing context (was disposed|already closed)/i.test(why))
      failed.push(request.url().slice(url.length - 1) + ' (' + why + ')');
  });
  page.on('response', (response) => {
    if (response.status() >= 400)
      failed.push(response.status() + ' ' + response.url().slice(url.length - 1));
  });
  await page.evaluateOnNewDocument(() => { window.quilvaneTest = { place: 'Page', closeAfter: 0, fullFrames: [] }; });
  await scenarios[scenario]();
} catch (error) {
  see('driver-error', error.message);
} finally {
  see('failed-requests', failed.join(','));
  see('page-errors', pageErrors.join('|'));
  await close();
  server.close();
}
fs.writeFileSync(path.join(outFolder, 'seen.txt'), seen.map((line) => line + '\n').join(''));
