// The page as a visitor uses it, in Chromium and in Firefox: its editor, Run,
// Reset, its link and its address, the keyboard, what it keeps through a
// reload, what it says of a file that did not load, and its Frame panel (and
// the desktop's frame report, opened from disk). Each case drives the
// tests' page (build-web/test, which ./scripts/web.sh builds) with the
// keyboard, the buttons and Back and Forward, and holds what it sees.
//   node page.test.mjs [BROWSER]   (node's test runner; the web kind runs it once
//   for each browser, Chromium and Firefox, at once; without BROWSER, both in turn)
// QUILVANE_WEB_DIR names build-web; QUILVANE_CHROMIUM and QUILVANE_FIREFOX_ESR
// the browsers (CMake finds them), QUILVANE_FRAME_PROGRAM quilvane-frame.
// Without the web build it exits 77: skipped.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launch, programResult, settingsForTheTestHook, sleep } from './browsers.mjs';
import { schemaFaults } from './record-schema.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = process.env.QUILVANE_WEB_DIR || '';
if (!webDir || !fs.existsSync(path.join(webDir, 'test', 'index.html'))) {
  console.log('no web build: ./scripts/web.sh builds it and runs these');
  process.exit(77);
}
const require = createRequire(import.meta.url);
// The server's libraries come with the web build.
const { serve } = await import('../../web/serve.mjs');
const browsers = [
  ['Chromium', process.env.QUILVANE_CHROMIUM],
  ['Firefox', process.env.QUILVANE_FIREFOX_ESR],
].filter(([name]) => !process.argv[2] || name === process.argv[2]);
if (!browsers.length) {
  console.error(`${process.argv[2]} is neither browser: name Chromium or Firefox, or neither for both`);
  process.exit(2);
}

// The shipped file, the lines the cases edit, and the texts made of them.
const shaderPath = 'res/shaders/Basic.shader';
const shipped = fs.readFileSync(path.join(root, shaderPath), 'utf8');
const shippedMain = fs.readFileSync(path.join(root, 'src/Main.cpp'), 'utf8');
// MAIN with a set-up that never ends.
const setUpLoop = (main) =>
  main.replace(
    'VertexArray va;',
    'VertexArray va;\n        for (volatile int spin = 0;; spin = spin + 1) {\n        }',
  );
const colourLine = 'color = u_Color;';
const positionLine = 'gl_Position = vec4(position, 0.0, 1.0);';
function shippedWith(line, replacement) {
  assert.ok(shipped.includes(line), 'the shipped shader file has no line ' + line);
  return shipped.replace(line, replacement);
}
const lineOf = (text, part) => text.slice(0, text.indexOf(part)).split('\n').length;
const texts = {
  shipped,
  fragmentError: shippedWith(colourLine, 'color = u_Colr;'),
  vertexError: shippedWith(positionLine, 'gl_Position = vec4(positon, 0.0, 1.0);'),
  noFragment: shipped.slice(0, shipped.indexOf('#shader fragment')),
  green: shippedWith(colourLine, 'color = vec4(0.0, 1.0, 0.0, 1.0);'),
  red: shippedWith(colourLine, 'color = vec4(1.0, 0.0, 0.0, 1.0);'),
  // Both stages compile; the vertex stage's vec3 is read as a vec4, so they do not link.
  unlinked: shippedWith(colourLine, 'color = u_Color * v_Tint;')
    .replace(/^layout\(location = 0\) in vec2 position;$/m, '$&\nout vec3 v_Tint;')
    .replace(positionLine, 'v_Tint = vec3(1.0); ' + positionLine)
    .replace(/^uniform vec4 u_Color;$/m, '$&\nin vec4 v_Tint;'),
};
const hashOf = (value) => '#shader=' + encodeURIComponent(value);
// The scene's green, as the quad's centre shows it (src/Scene.h's kGreen).
const sceneGreen = Math.round(
  255 * Number(/kGreen = ([0-9.]+)f;/.exec(fs.readFileSync(path.join(root, 'src/Scene.h'), 'utf8'))[1]),
);
const greenOf = (centre) => Number(centre.split(',')[1]);

// One browser for each way of starting it, shared by the cases that start it
// so, and closed after them: Firefox takes seconds of CPU to start. Each case
// has a context of its own (its storage, its cache, its tabs), and a server of
// its own, so an origin of its own too. One that went away is started again.
const profiles = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-browsers-'));
const started = new Map();
async function browserFor(browserPath, options) {
  const key = JSON.stringify([browserPath, options]);
  const known = started.get(key);
  if (known && (await known).browser.connected) return (await known).browser;
  const launching = launch(browserPath, profiles, options);
  started.set(key, launching);
  return (await launching).browser;
}
after(async () => {
  for (const launching of started.values()) await (await launching).close();
  fs.rmSync(profiles, { recursive: true, force: true });
});

// The page in a context of its own for the length of `use`, which gets the
// helpers a case drives it with. The page must not throw, nor a request of it
// fail. PHONE: a phone's screen (390 by 844) and touch.
async function withPage(browserPath, pageFolder, use, { allowFailures = false, phone = false } = {}) {
  const { server, url } = await serve(pageFolder);
  const browser = await browserFor(browserPath, { touch: phone });
  const context = await browser.createBrowserContext();
  const failed = [],
    stopped = [],
    pageErrors = [];
  try {
    const page = await context.newPage();
    if (phone) {
      // Chromium emulates the touch screen; Firefox has it from its settings (launch).
      const chromium = browser.protocol === 'cdp';
      await page.setViewport({ width: 390, height: 844, isMobile: chromium, hasTouch: chromium });
    } else {
      // A desktop's window, where the program stays in view as Run is pressed:
      // Chromium draws no frame of another origin (the program's) out of view.
      await page.setViewport({ width: 1280, height: 800 });
    }
    page.on('pageerror', (error) => pageErrors.push(String(error.message).split('\n')[0]));
    page.on('requestfailed', (request) => {
      const why = request.failure()?.errorText || '';
      stopped.push({ what: request.url().slice(url.length - 1) + ' (' + why + ')', why, frame: request.frame() });
    });
    page.on('response', (response) => {
      if (response.status() >= 400) failed.push(response.status() + ' ' + response.url().slice(url.length - 1));
    });
    await page.evaluateOnNewDocument(settingsForTheTestHook, { place: 'Page', closeAfter: 0, fullFrames: [] });
    await use(helpersFor(page, url, pageErrors));
    // A frame the page took away (the last Run's, when Run or Inspect starts
    // another) has the requests it still had going stopped ("net::ERR_ABORTED");
    // Firefox's driver marks them failed even after they finished ("Parent
    // browsing context was disposed", "Browsing context already closed."). No
    // visitor sees a failure there: only a request of a frame still shown counts.
    for (const request of stopped)
      if (!request.frame?.detached && !/browsing context (was disposed|already closed)/i.test(request.why))
        failed.push(request.what);
    if (!allowFailures) {
      assert.deepEqual(pageErrors, [], 'the page threw');
      assert.deepEqual(failed, [], 'a request of the page failed');
    }
  } finally {
    await context.close();
    server.close();
  }
}

function helpersFor(page, url, pageErrors) {
  // Every address the page and its frames asked for, in order.
  const h = { page, url, requested: [] };
  page.on('request', (request) => h.requested.push(request.url()));
  h.until = async (what, condition, seconds = 30) => {
    for (const deadline = Date.now() + seconds * 1000; Date.now() < deadline; ) {
      const value = await condition().catch(() => null);
      if (value) return value;
      await sleep(50);
    }
    throw new Error('waited ' + seconds + ' s for ' + what);
  };
  // The editor loads once the program has drawn.
  h.editorLoaded = () => h.until('the editor', () => page.evaluate(() => Boolean(window.quilvanePage.editor)));
  h.load = async (address) => {
    await page.goto(address);
    await h.editorLoaded();
  };
  h.reload = async () => {
    await page.reload();
    await h.editorLoaded();
  };
  h.editorText = () => page.evaluate(() => window.quilvanePage.editor.text());
  h.runs = () => page.evaluate(() => window.quilvanePage.runs);
  h.text = (selector) => page.$eval(selector, (element) => element.textContent);
  // The centre of the latest frame of the program now running, once it has
  // drawn `frames`, looked at as a visitor would: in view (Chromium draws no
  // frame of another origin out of view). Brought back into view at each look:
  // a scroll the page still had pending (the source viewer's, to its line) may
  // come after the first.
  h.centreAfter = async (frames) => {
    const result = await h.until(frames + ' frames of the program', async () => {
      await page.evaluate(() => document.getElementById('program')?.scrollIntoView({ block: 'nearest' }));
      const now = await programResult(page);
      return now && now.centres.length >= frames ? now : null;
    });
    pageErrors.push(...result.errors);
    return result.centres[result.centres.length - 1].join(',');
  };
  // Runs that follow an action: waits for the page to start a new program.
  h.newRun = async (action) => {
    const before = await h.runs();
    await action();
    await h.until('a new run', async () => (await h.runs()) > before);
  };
  h.marks = (count = 1) =>
    h.until(count + ' marks', async () => {
      const marks = await page.evaluate(() => window.quilvanePage.editor.diagnostics());
      return marks.length >= count ? marks : null;
    });
  h.lines = (marks) => [...new Set(marks.map((mark) => mark.line))];
  // Ctrl+KEY in the editor, as a visitor types it.
  h.control = async (key) => {
    await page.focus('.cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press(key);
    await page.keyboard.up('Control');
  };
  h.pressRunKeys = () => h.control('Enter');
  h.replaceText = (value) =>
    page.evaluate((wanted) => {
      const view = window.quilvanePage.editor.view;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: wanted } });
    }, value);
  // A C++ file's text replaced as a paste would, in its editor (shown by its button, by keyboard).
  h.editCxx = async (name, edit) => {
    await h.page.focus(`#files button[data-file="${name}"]`);
    await h.page.keyboard.press('Enter');
    await h.page.evaluate(
      (file, wanted) => {
        const view = window.quilvanePage.editor.files.get(file).view;
        view.dispatch({
          changes: { from: 0, to: view.state.doc.length, insert: wanted },
          userEvent: 'input.paste',
        });
      },
      name,
      edit(await h.page.evaluate((file) => window.quilvanePage.editor.files.get(file).view.state.doc.toString(), name)),
    );
  };
  // Ctrl+Enter in the C++ editor (or what START does); the build's outcome, as
  // its status line says it. The program it starts reads back its frame 5 whole (h.picture).
  h.buildCxx = async (start = h.pressRunKeys) => {
    await h.page.evaluate(() => {
      document.getElementById('cxx-status').textContent = '';
      window.quilvaneTest.fullFrames = [5];
    });
    await start();
    return h.until(
      'the C++ build',
      async () => {
        const said = await h.text('#cxx-status');
        return /^(Built|The |src\/)/.test(said) && !/…$/.test(said) ? said : null;
      },
      180,
    );
  };
  // The page with `text` in its link, once its program has shown two frames
  // (whatever they show: a program that draws nothing counts).
  h.loadFramesOf = async (text) => {
    await h.load(h.url + hashOf(text));
    await h.until("the program's first frames", async () => {
      const now = await programResult(h.page);
      return now && now.centres.length >= 2;
    });
  };
  // Frame 5's pixels of the program now running: (x, y) in GL's clip space to [r, g, b].
  h.picture = async () => {
    const result = await h.until('frame 5 read back', async () => {
      const now = await programResult(h.page);
      return now && now.frames.length ? now : null;
    });
    const { width, height, rgba } = result.frames[0];
    const pixels = Buffer.from(rgba, 'base64');
    return (x, y) => {
      const at = (Math.round(((y + 1) / 2) * (height - 1)) * width + Math.round(((x + 1) / 2) * (width - 1))) * 4;
      return [...pixels.subarray(at, at + 3)];
    };
  };
  return h;
}

// The calls of each frame of the shipped scene, as Main.cpp's loop makes them.
const frameCalls = [
  'glfwWindowShouldClose',
  'glClear',
  'glUseProgram',
  'glUniform4f',
  'glBindVertexArray',
  'glBindBuffer',
  'glDrawElements',
  'glfwSwapBuffers',
  'glfwPollEvents',
];
const activeLine = (h, holder) => h.page.$eval(holder + ' .cm-activeLine', (line) => line.textContent);
// The calls a learner reads: GL_CHECKED's own glGetError calls left out.
const callsOf = (section) => section.rows.filter((row) => !row.check);
const allCallsOf = (record) => record.sections.flatMap(callsOf);
// The record the page's panel draws next, once Inspect has been pressed.
async function inspect(h) {
  await h.page.evaluate(() => {
    window.quilvanePage.lastCapture = null;
  });
  await h.page.focus('#inspect');
  await h.page.keyboard.press('Enter');
  const capture = await h.until("the frame's record", () => h.page.evaluate(() => window.quilvanePage.lastCapture));
  console.log(`# recorded and drawn in ${Math.round(capture.ms)} ms`);
  assert.equal(schemaFaults(capture.record), '', "the page's record does not hold to the schema");
  return capture;
}

// Mistakes GL takes without a word: the shader text, the call, and the reason its row must give.
const planted = {
  'a uniform the program lacks': [
    shippedWith(colourLine, 'color = vec4(1.0);'),
    'glUniform4f',
    /location -1, which GL ignores: program \d+ has no active uniform "u_Color"/,
  ],
  'a shader input no attribute feeds': [
    shippedWith(positionLine, 'gl_Position = vec4(position, 0.0, 1.0) * shade;').replace(
      'in vec2 position;',
      'in vec2 position;\nlayout(location = 7) in float shade;',
    ),
    'glDrawElements',
    /the shader input shade \(GL_FLOAT, location 7\) is fed by no enabled attribute/,
  ],
};

// What the desktop's compiler refuses, the page refuses: a missing include,
// before and after the precompiled headers, and <thread>. (A part of the case
// on Clang's errors, in the page it leaves, so that the compiler loads once.)
async function refusesWhatTheDesktopRefuses(h) {
  const scene = fs.readFileSync(path.join(root, 'src/Scene.h'), 'utf8');
  // std::vector in Scene.h, which includes nothing: g++ refuses it there (Shader.h's <vector> comes later).
  const withVector = scene.replace(
    'namespace Scene {',
    'namespace Scene {\n\ninline std::vector<int> Spare() { return {}; }',
  );
  await h.editCxx('src/Scene.h', () => withVector);
  assert.match(await h.buildCxx(), /^The C\+\+ did not compile: \d+ errors? in src\/Scene\.h/);
  let marks = await h.marks();
  assert.equal(marks[0].line, lineOf(withVector, 'std::vector<int> Spare()'));
  assert.match(marks[0].message, /vector/);
  // With its include, it builds.
  await h.editCxx('src/Scene.h', () => withVector.replace('#pragma once', '#pragma once\n\n#include <vector>'));
  assert.match(await h.buildCxx(), /^Built in /);
  // std::cout in Main.cpp without <iostream>.
  await h.editCxx('src/Scene.h', () => scene);
  const noStream = shippedMain.replace('#include <iostream>', '');
  await h.editCxx('src/Main.cpp', () => noStream);
  assert.match(await h.buildCxx(), /^The C\+\+ did not compile: \d+ errors? in src\/Main\.cpp/);
  marks = await h.marks();
  assert.ok(
    marks.some((mark) => /cout|ostream|endl/.test(mark.message)),
    JSON.stringify(marks),
  );
  // <thread>: refused at its line, with why.
  const threaded = '#include <thread>\n' + shippedMain;
  await h.editCxx('src/Main.cpp', () => threaded);
  assert.match(await h.buildCxx(), /^The C\+\+ did not compile: 1 error in src\/Main\.cpp/);
  marks = await h.marks();
  assert.deepEqual(
    marks.map((mark) => mark.line),
    [1],
  );
  assert.match(marks[0].message, /^<thread> cannot run in the page: its program has one thread/);
  await h.editCxx('src/Main.cpp', () => shippedMain);
}

// What each case does and sees, run in each browser.
const cases = {
  async 'inspects the next frame by keyboard, each row leading to its C++ line'(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    const printed = await h.text('#output');
    const recorderFiles = (urls) => urls.filter((u) => /\/(program-frame\.[a-z.]+|frame-stack\.js|frame\.js)$/.test(u));
    assert.deepEqual(recorderFiles(h.requested), [], 'the page fetched the recorder before Inspect');
    const start = await inspect(h);
    assert.ok(
      recorderFiles(h.requested).some((u) => u.endsWith('/program-frame.wasm')),
      'Inspect fetched no recorder',
    );
    // The first Inspect starts the program with its recorder, from its start.
    assert.deepEqual(
      start.record.sections.map((s) => s.name),
      ['set-up', 'frame 0'],
    );
    const setUp = callsOf(start.record.sections[0]);
    assert.ok(
      setUp.some((row) => row.call === 'glLinkProgram' && row.stack.some((f) => f.function === 'Shader::BuildProgram')),
      'the set-up has no link of Shader::BuildProgram',
    );
    assert.deepEqual(
      callsOf(start.record.sections[1]).map((row) => row.call),
      frameCalls,
    );
    assert.match(await h.text('#frame-status'), /^set-up and frame 0: \d+ calls, recorded and drawn in \d+ ms\.$/);
    const capture = await inspect(h);
    const section = capture.record.sections[0];
    assert.match(section.name, /^frame \d+$/, 'the record says which frame it is');
    const rows = callsOf(section);
    assert.deepEqual(
      rows.map((row) => row.call),
      frameCalls,
    );
    assert.deepEqual(
      rows.map((row) => row.stack[0].file + ' ' + row.stack[0].function),
      frameCalls.map(() => 'src/Main.cpp main'),
      "each row names the learner's line",
    );
    const uniform = rows[3];
    assert.deepEqual(
      uniform.stack.map((frame) => frame.function),
      ['main', 'Shader::SetUniformVec4'],
      'the stack runs from main to the wrapper, and no further',
    );
    assert.equal(uniform.checked.text, 'glUniform4f(GetUniformLocation(name), v0, v1, v2, v3)');
    assert.deepEqual(
      uniform.changes.filter((c) => c.how === 'set').map((c) => c.path),
      [`programs/${uniform.state.program}/uniforms/u_Color/value`],
    );
    assert.deepEqual(
      uniform.arguments.slice(2).map((a) => a.value),
      [0.30000001192092896, 0.800000011920929, 1],
    );
    assert.match(rows[6].picture, /^data:image\/png;base64,/);
    assert.deepEqual(rows[6].reads.indices.values, [0, 1, 2, 2, 3, 0]);
    assert.equal(
      await h.page.$$eval('#frame-record [role="option"]', (found) => found.length),
      rows.length,
      "the panel draws the record's calls",
    );
    // The list is one Tab stop; Down moves within it. Down three times from the
    // first call: glUniform4f, its line in the viewer, then the line that called it.
    await h.page.focus('#frame-record [role="listbox"]');
    for (let i = 0; i < 3; ++i) await h.page.keyboard.press('ArrowDown');
    assert.match(await h.page.$eval('.frame-detail h3', (e) => e.textContent), /: glUniform4f$/);
    assert.equal(await h.text('#frame-source-label'), uniform.stack.at(-1).file + ':' + uniform.stack.at(-1).line);
    assert.match(await activeLine(h, '#frame-source'), /GL_CHECKED\(glUniform4f\(/);
    await h.page.focus('#frame-chain button:last-child');
    await h.page.keyboard.press('Enter');
    assert.equal(await h.text('#frame-source-label'), 'src/Main.cpp:' + uniform.stack[0].line);
    assert.match(await activeLine(h, '#frame-source'), /shader\.SetUniformVec4\("u_Color"/);
    // From the uniform's value to its declaration in the shader editor.
    await h.page.focus('.frame-detail td button');
    await h.page.keyboard.press('Enter');
    assert.match(await activeLine(h, '#shader'), /^uniform vec4 u_Color;$/);
    assert.equal(await h.text('#output'), printed, 'inspecting changed what the program printed');
  },

  async "shows a draw's vertices as its vertex stage saw them, and a pixel's history, by keyboard"(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    await inspect(h);
    await h.page.focus('#frame-record [role="listbox"]');
    const chosen = () => h.page.$eval('.frame-detail h3', (e) => e.textContent);
    for (let i = 0; i < 200 && !/^frame 0 #\d+: glDrawElements$/.test(await chosen()); ++i)
      await h.page.keyboard.press('ArrowDown');
    assert.match(await chosen(), /^frame 0 #\d+: glDrawElements$/);
    // A line a vertex drawn: its index, its input, and the clip position it was given.
    const mesh = await h.page.$$eval('.frame-mesh tr', (lines) =>
      lines.map((line) => [...line.children].map((cell) => cell.textContent)),
    );
    assert.match(
      mesh[0].join(' | '),
      /^drawn \| vertex \| attribute 0 \(position\), buffer \d+ \| gl_Position \(clip x, y, z, w\) \| clip volume$/,
    );
    assert.deepEqual(
      mesh.slice(1).map((cells) => cells[1]),
      ['0', '1', '2', '2', '3', '0'],
    );
    for (const cells of mesh.slice(1)) {
      assert.equal(cells[3], cells[2].replace(']', ', 0, 1]'), 'the vertex stage moved a corner');
      assert.equal(cells[4], 'inside');
    }
    // The picture's pixels, chosen by the arrow keys: the first is the centre.
    await h.page.focus('.frame-picture');
    await h.page.keyboard.press('ArrowRight');
    const history = () =>
      h.until("the pixel's history", async () => {
        const text = await h.text('.frame-history');
        return /^Pixel /.test(text) ? text : null;
      });
    let words = await history();
    assert.match(words, /^Pixel 320, 240 \(from the top left\) in frame 0:/);
    assert.match(words, /#\d+ glClear at src\/Main\.cpp:\d+ wrote it: not read → 0, 0, 0/);
    assert.match(
      words,
      new RegExp(
        `#\\d+ glDrawElements at src/Main\\.cpp:\\d+ wrote it: 0, 0, 0 → \\d+, (${sceneGreen - 1}|${sceneGreen}|${sceneGreen + 1}), 204 \\(this call\\)`,
      ),
    );
    assert.doesNotMatch(words, /covers/);
    // 300 pixels to the left, past the quad's corners: the draw left the pixel as the clear made it.
    await h.page.keyboard.down('Shift');
    for (let i = 0; i < 30; ++i) await h.page.keyboard.press('ArrowLeft');
    await h.page.keyboard.up('Shift');
    words = await h.until('the history of pixel 20, 240', async () => {
      const text = await history();
      return text.startsWith('Pixel 20, 240') ? text : null;
    });
    assert.match(
      words,
      /glDrawElements at src\/Main\.cpp:\d+ left it 0, 0, 0: none of its 2 triangles covers this pixel's centre \(this call\)/,
    );
    assert.doesNotMatch(words, /wrote it: 0, 0, 0 →/);
  },

  async "inspects the set-up of a stage that does not compile: its row, and its log at the shader file's line"(h) {
    await h.loadFramesOf(texts.fragmentError);
    const capture = await inspect(h);
    const compile = callsOf(capture.record.sections[0]).find((row) => row.call === 'glCompileShader' && row.problems);
    assert.ok(compile, 'the set-up has no problem on a glCompileShader');
    assert.match(compile.stack[0].file, /^src\//);
    const line = lineOf(texts.fragmentError, 'color = u_Colr;');
    assert.match(
      compile.problems[0].reason,
      new RegExp(`^the fragment stage does not compile:\nres/shaders/Basic\\.shader:${line}:`),
    );
    assert.match(
      await h.text('.frame-detail'),
      new RegExp(`Problem: the fragment stage does not compile:\\s*res/shaders/Basic\\.shader:${line}:`),
      'the panel opens at the stage that does not compile',
    );
  },

  async 'inspects a frame whose program did not link: its error, the link log and the problem'(h) {
    await h.loadFramesOf(texts.unlinked);
    const capture = await inspect(h);
    const use = allCallsOf(capture.record).find((row) => row.call === 'glUseProgram' && row.error);
    assert.equal(use.error.name, 'GL_INVALID_OPERATION');
    const program = use.arguments[0].value;
    assert.match(use.state.programs[program].log, /v_Tint/);
    assert.match(
      use.problems[0].reason,
      /^GL raised GL_INVALID_OPERATION: program \d+, which did not link \(set-up #\d+/,
    );
    assert.match(await h.text('#frame-record'), /GL_INVALID_OPERATION/, 'the panel shows no error on the row');
    assert.match(
      await h.text('.frame-detail'),
      /^set-up #\d+: glLinkProgram.*Problem: program \d+ does not link:/s,
      'the panel opens at the link that failed',
    );
  },

  async "builds the visitor's C++ in the browser: corners, the red step, a new call, what fails, reloads, links, two tabs"(
    h,
  ) {
    await h.load(h.url);
    await h.centreAfter(2);
    const toolchain = (urls) => urls.filter((u) => u.includes('/cxx/'));
    assert.deepEqual(toolchain(h.requested), [], 'the page fetched the compiler before a C++ edit');
    // Each status the first build shows, in order.
    await h.page.evaluate(() => {
      const status = document.getElementById('cxx-status');
      window.quilvaneStatuses = [];
      new MutationObserver(() => window.quilvaneStatuses.push(status.textContent)).observe(status, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    // The corners, wider: a point outside the shipped quad is the quad's colour now.
    await h.editCxx('src/Scene.h', (text) => text.replace(/0\.5f/g, '0.9f'));
    assert.match(await h.buildCxx(), /^Built in /);
    // The bar counts what travels (the server gzips), then the compiler's own compile is a step of its own.
    const statuses = await h.page.evaluate(() => window.quilvaneStatuses);
    const fetching = statuses
      .map((text) => /^Fetching the compiler: ([\d.]+) of ([\d.]+) MB/.exec(text))
      .filter(Boolean);
    const total = Number(fetching.at(-1)[2]);
    assert.ok(total > 20 && total < 60, 'the bar counts ' + total + ' MB, not what travels');
    assert.equal(Number(fetching.at(-1)[1]), total, 'the bar never reached its end');
    const starting = statuses.findIndex((text) => /^Starting the compiler/.test(text));
    assert.ok(starting > statuses.indexOf(fetching.at(-1).input), "the compiler's compile is no step of its own");
    let picture = await h.picture();
    const [, green, blue] = picture(0.7, 0.7);
    assert.ok(Math.abs(green - sceneGreen) <= 1 && Math.abs(blue - 204) <= 1, 'the wider quad is not drawn there');
    assert.deepEqual(picture(0.95, -0.95), [0, 0, 0], 'the quad reaches past its new corners');
    // The red step, none: red stays at its start, 0, frame after frame.
    await h.editCxx('src/Scene.h', (text) => text.replace('kRedStep = 0.05f;', 'kRedStep = 0.0f;'));
    assert.match(await h.buildCxx(), /^Built in /);
    await h.centreAfter(12);
    const reds = (await programResult(h.page)).centres.slice(0, 12).map((centre) => centre[0]);
    assert.deepEqual([...new Set(reds)], [0], 'the red moved with no step');
    // A GL call the shipped program never makes: the background's colour.
    await h.editCxx('src/Main.cpp', (text) =>
      text.replace('glfwSwapInterval(1);', 'glfwSwapInterval(1);\n    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);'),
    );
    assert.match(await h.buildCxx(), /^Built in /);
    picture = await h.picture();
    assert.deepEqual(picture(-0.99, 0.99), [0, 0, 255], 'glClearColor did not reach the picture');
    // The shader edited and run beside the C++ edit: both are in the picture.
    await h.page.focus(`#files button[data-file="${shaderPath}"]`);
    await h.page.keyboard.press('Enter');
    await h.replaceText(texts.green);
    await h.page.evaluate(() => (window.quilvaneTest.fullFrames = [5]));
    await h.newRun(() => h.page.click('#run'));
    picture = await h.picture();
    assert.deepEqual(picture(0, 0), [0, 255, 0], "the shader's edit did not reach the C++ edit's program");
    assert.deepEqual(picture(-0.99, 0.99), [0, 0, 255], "the C++ edit's program did not run the shader's edit");
    await h.replaceText(shipped);
    await h.newRun(() => h.page.click('#run'));
    const good = await h.runs();

    // A compile error, marked at the header's own line; the last good program draws on.
    const scene = await h.page.evaluate(() =>
      window.quilvanePage.editor.files.get('src/Scene.h').view.state.doc.toString(),
    );
    await h.editCxx('src/Scene.h', (text) => text.replace('kGreen = 0.3f;', 'kGreen = 0.3f'));
    assert.match(await h.buildCxx(), /did not compile/);
    const marks = await h.marks();
    assert.deepEqual(
      marks.map((mark) => [mark.line, mark.severity]),
      [[lineOf(scene, 'kGreen = 0.3f;'), 'error']],
    );
    assert.match(marks[0].message, /expected ';'/);
    assert.equal(await h.runs(), good, 'a failed build stopped the last good program');
    // A link error, in words.
    await h.editCxx('src/Scene.h', () => scene);
    await h.editCxx('src/Main.cpp', (text) =>
      text.replace('glfwSwapInterval(1);', 'glfwSwapInterval(1);\n    void Tint();\n    Tint();'),
    );
    assert.match(await h.buildCxx(), /did not link: Tint\(\) is declared but defined nowhere/);
    assert.equal(await h.runs(), good);
    // A loop that never swaps (its swap deleted) is stopped, with the reason, and the page goes on.
    await h.editCxx('src/Main.cpp', (text) =>
      text.replace('void Tint();\n    Tint();', '').replace('GL_CHECKED(glfwSwapBuffers(window));', ''),
    );
    assert.match(await h.buildCxx(), /^Built in /);
    await h.until(
      'the reason the program was stopped',
      async () => /without showing a frame/.test(await h.text('#output')),
      60,
    );
    await h.editCxx('src/Main.cpp', (text) =>
      text.replace(
        'GL_CHECKED(glfwPollEvents());',
        'GL_CHECKED(glfwSwapBuffers(window));\n            GL_CHECKED(glfwPollEvents());',
      ),
    );
    assert.match(await h.buildCxx(), /^Built in /);
    // Past its first frames, so that a reload builds it again (an unproven one it would not).
    await h.centreAfter(35);

    // A reload keeps the edits and builds them again, from the browser's cache.
    const before = h.requested.length;
    await h.page.evaluateOnNewDocument(() => {
      window.quilvaneTest.fullFrames = [5];
    });
    await h.reload();
    assert.match(
      await h.until(
        'the build after the reload',
        async () => {
          const said = await h.text('#cxx-status');
          return /^Built in /.test(said) ? said : null;
        },
        180,
      ),
      /^Built in /,
    );
    assert.deepEqual(
      h.requested.slice(before).filter((u) => /llvm\.core\.wasm|sysroot\.pack/.test(u)),
      [],
      'the reload fetched the compiler again',
    );
    picture = await h.picture();
    assert.deepEqual(picture(-0.99, 0.99), [0, 0, 255], 'the reload lost the C++ edit');
    // Past its first frames: another tab opening it would not run it before (it might stall that tab too).
    await h.centreAfter(35);
    // The link carries the C++: pasted into another tab, it builds the same program.
    const link = await h.page.$eval('#link', (element) => element.href);
    assert.match(link, /&src\/Scene\.h=/);
    const other = await h.page.browserContext().newPage();
    try {
      await other.evaluateOnNewDocument(settingsForTheTestHook, { place: 'Page', closeAfter: 0, fullFrames: [5] });
      await other.goto(link);
      await other.waitForFunction(() => /^Built in /.test(document.getElementById('cxx-status').textContent), {
        timeout: 180000,
        polling: 200,
      });
      const texts = await other.evaluate(() =>
        [...window.quilvanePage.editor.files].map(([name, f]) => [name, f.view.state.doc.toString()]),
      );
      const mine = await h.page.evaluate(() =>
        [...window.quilvanePage.editor.files].map(([name, f]) => [name, f.view.state.doc.toString()]),
      );
      assert.deepEqual(texts, mine, 'the link did not carry the files');
      // It ran at once, and says where it came from and where it runs.
      assert.match(
        await other.$eval('#kept', (kept) => kept.textContent),
        /The C\+\+ of src\/Scene\.h( and src\/Main\.cpp)? came with the link: it runs in a frame of its own, which reaches nothing of this page/,
      );
      // Two tabs, each typing its own: a reload of either brings back its own text.
      const sceneOf = (tab) =>
        tab.evaluate(() => window.quilvanePage.editor.files.get('src/Scene.h').view.state.doc.toString());
      await other.evaluate(() => {
        const view = window.quilvanePage.editor.files.get('src/Scene.h').view;
        view.dispatch({ changes: { from: 0, insert: "// The other tab's.\n" }, userEvent: 'input.type' });
      });
      const theirs = await sceneOf(other);
      await h.reload();
      assert.equal(
        await sceneOf(h.page),
        mine.find(([name]) => name === 'src/Scene.h')[1],
        'the other tab overwrote this one',
      );
      await other.reload();
      await other.waitForFunction(() => window.quilvanePage.editor, { timeout: 60000 });
      assert.equal(await sceneOf(other), theirs, "a reload lost the other tab's edit");
    } finally {
      await other.close();
    }
    // The README's second quad, from its example link by keyboard: its edit
    // opened over what was typed (kept in undo), built, and drawn.
    const example = await h.page.$$eval('#example-list li', (items) =>
      items.findIndex((item) => /^A second quad beside the first: A small square appears/.test(item.textContent)),
    );
    assert.ok(example >= 0, "no example of the README's second quad, with what it shows");
    const opened = async () => {
      await h.page.focus(`#example-list li:nth-child(${example + 1}) a`);
      await h.page.keyboard.press('Enter');
    };
    assert.match(await h.buildCxx(opened), /^Built in /);
    assert.match(await h.text('#kept'), /replaced the text of src\/Scene\.h and src\/Main\.cpp: Ctrl\+Z/);
    assert.match(await h.text('#shader-label'), /^src\/(Main\.cpp|Scene\.h)$/, 'the example shows none of its files');
    picture = await h.picture();
    const [, squareGreen, squareBlue] = picture(0.75, 0);
    assert.ok(
      Math.abs(squareGreen - sceneGreen) <= 1 && Math.abs(squareBlue - 204) <= 1,
      'the second quad is not drawn: ' + picture(0.75, 0),
    );
    assert.deepEqual(picture(0.55, 0), [0, 0, 0], 'the gap between the quads is drawn');
  },

  async "inspects the visitor's C++ edit: its set-up and first frame at the edit's own lines, then the edit runs on"(
    h,
  ) {
    await h.load(h.url);
    await h.centreAfter(2);
    // Five indices drawn as triangles, two lines further down than the shipped draw.
    await h.editCxx('src/Main.cpp', (text) =>
      ('// Mine.\n// Five.\n' + text).replace('glDrawElements(GL_TRIANGLES, 6,', 'glDrawElements(GL_TRIANGLES, 5,'),
    );
    assert.match(await h.buildCxx(), /^Built in /);
    await h.centreAfter(2);
    const edited = await h.page.evaluate(() =>
      window.quilvanePage.editor.files.get('src/Main.cpp').view.state.doc.toString(),
    );
    assert.ok(!h.requested.some((u) => u.endsWith('/frame.pack')), 'a Run fetched the recorder');
    const runs = await h.runs();
    const capture = await inspect(h);
    const built = await h.page.evaluate(() => window.quilvanePage.lastRecordBuild);
    console.log(`# the record's build in ${Math.round(built.ms)} ms: ${JSON.stringify(built.times)}`);
    assert.deepEqual(
      capture.record.sections.map((s) => s.name),
      ['set-up', 'frame 0'],
    );
    const draw = callsOf(capture.record.sections[1]).find((row) => row.call === 'glDrawElements');
    assert.deepEqual(
      [draw.stack[0].file, draw.stack[0].line],
      ['src/Main.cpp', lineOf(edited, 'glDrawElements(GL_TRIANGLES, 5,')],
      "the draw's row names the edit's own line",
    );
    assert.match(
      draw.problems.map((p) => p.reason).join('\n'),
      /count 5 is not a whole number of GL_TRIANGLES: GL draws 1 triangle from the first 3 and leaves out the last 2/,
    );
    const link = callsOf(capture.record.sections[0]).find((row) => row.call === 'glLinkProgram');
    assert.ok(
      link.stack.some((f) => f.function === 'Shader::BuildProgram'),
      "the set-up's link is not the program's Shader::BuildProgram",
    );
    // The panel's viewer shows the edited file at the draw's line.
    await h.page.focus('#frame-record [role="listbox"]');
    await h.page.keyboard.press('Home');
    for (
      let at = 0;
      !/frame 0 #\d+: glDrawElements$/.test(await h.page.$eval('.frame-detail h3', (e) => e.textContent));
      ++at
    ) {
      assert.ok(at < 200, 'no glDrawElements row in the panel');
      await h.page.keyboard.press('ArrowDown');
    }
    await h.page.focus('#frame-chain button:last-child');
    await h.page.keyboard.press('Enter');
    assert.match(await activeLine(h, '#frame-source'), /glDrawElements\(GL_TRIANGLES, 5,/);
    // The record's build ran once; the edit runs on, its frames shown again.
    assert.ok(
      h.requested.some((u) => u.endsWith('/frame.pack')),
      'Inspect fetched no recorder',
    );
    assert.ok((await h.runs()) > runs + 1, 'the edit did not run again after its record');
    await h.centreAfter(2);
    assert.match(await h.text('#cxx-status'), /^Built in /);
  },

  async "names a fault of the visitor's C++ as the program's: traps and abort, in the set-up and the frame loop; a flood of output; a throw at its line"(
    h,
  ) {
    await h.load(h.url);
    await h.centreAfter(2);
    const setUp = (code) => (text) => text.replace('VertexArray va;', 'VertexArray va;\n        ' + code);
    const inLoop = (code) => (text) =>
      text.replace('Scene::AdvanceRed(red, step);', 'Scene::AdvanceRed(red, step);\n            ' + code);
    // The edit, and the kind and place of the fault the page must name.
    const faults = [
      [
        'a null pointer stored to',
        setUp('int* nowhere = nullptr;\n    *nowhere = 1;'),
        /never reached \("unreachable"\)/,
        'main',
      ],
      [
        'memory out of bounds',
        setUp('*reinterpret_cast<volatile int*>(0x7ffffff0) = 1;'),
        /memory out of bounds/,
        'main',
      ],
      ['abort()', setUp('std::abort();'), /called abort\(\)/, 'main'],
      [
        'a null function pointer called in the frame loop',
        inLoop(
          'if (red > 0.2f) {\n                void (*volatile call)() = nullptr;\n                call();\n            }',
        ),
        /null or wrong function pointer/,
        'main',
      ],
    ];
    for (const [what, edit, kind, place] of faults) {
      await h.editCxx('src/Main.cpp', () => '#include <cstdlib>\n#include <stdexcept>\n' + edit(shippedMain));
      assert.match(await h.buildCxx(), /^Built in /, what);
      const said = await h.until(
        'the fault of ' + what,
        async () => {
          const output = await h.text('#output');
          return /The program stopped: /.test(output) ? output : null;
        },
        60,
      );
      const line = said.split('\n').find((l) => l.startsWith('The program stopped: '));
      assert.match(line, kind, what);
      assert.match(line, new RegExp(', in [^,]*' + place), what + ': the place');
      assert.doesNotMatch(said, /could not be loaded|page's files/, what + ": blamed on the page's files");
      assert.match(said, /^OpenGL version: /m, what + ': the output before the fault is gone');
      // The run's summary says it stopped, never that it draws.
      await sleep(1800);
      const summary = await h.text('#announce');
      assert.match(summary, /The program stopped: /, what + ': the summary');
      assert.doesNotMatch(summary, /It draws\./, what);
    }
    // A throw is refused where it is written, with why: the page has no exceptions.
    const thrown = setUp('throw std::runtime_error("no window");')(shippedMain);
    await h.editCxx('src/Main.cpp', () => thrown);
    assert.match(
      await h.buildCxx(),
      /did not compile: 1 error in src\/Main\.cpp .*The page builds C\+\+ without exceptions/,
    );
    assert.deepEqual(
      (await h.marks()).map((mark) => [mark.line, mark.message]),
      [[lineOf(thrown, 'throw std::runtime_error'), "cannot use 'throw' with exceptions disabled"]],
    );
    // The next Run works: it draws, until one write of 64 MB in its frame loop
    // is stopped before it is done (it held the tab for most of a minute,
    // line by line), with why.
    await h.editCxx(
      'src/Main.cpp',
      () =>
        '#include <cstdio>\n#include <string>\n' +
        inLoop(
          "if (red > 0.5f) {\n                const std::string flood(64 << 20, 'x');\n" +
            '                std::fwrite(flood.data(), 1, flood.size(), stdout);\n            }',
        )(shippedMain),
    );
    assert.match(await h.buildCxx(), /^Built in /, 'the flood');
    await h.centreAfter(2);
    await h.until(
      'the flood stopped',
      async () => /The program was stopped before it wrote 64\.0 MB more/.test(await h.text('#output')),
      30,
    );
  },

  async "marks each of Clang's errors at its file's line, reaches them by keyboard, refuses what the desktop refuses, and names a stack the compiler ran out of"(
    h,
  ) {
    await h.load(h.url);
    await h.centreAfter(2);
    // Templates that recurse deeper than the browser's stack lets Clang go: said in words, in both browsers.
    const deep =
      'template <int N> struct Depth { static constexpr int value = Depth<N - 1>::value + 1; };\n' +
      'template <> struct Depth<0> { static constexpr int value = 0; };\n' +
      'static_assert(Depth<1000>::value == 1000);\n' +
      shippedMain;
    await h.editCxx('src/Main.cpp', () => deep);
    assert.match(
      await h.buildCxx(),
      /^The compiler ran out of the browser's stack on this C\+\+ \(templates or constexpr/,
    );
    // A header that is not there: a fatal error, marked, with its own file as the mark's source.
    const missing = '#include <nothere>\n' + shippedMain;
    await h.editCxx('src/Main.cpp', () => missing);
    assert.match(
      await h.buildCxx(),
      /^The C\+\+ did not compile: 1 error in src\/Main\.cpp \(marked in the editor\)\./,
    );
    const marks = await h.marks();
    assert.deepEqual(
      marks.map((mark) => [mark.line, mark.source]),
      [[1, 'src/Main.cpp']],
    );
    assert.match(marks[0].message, /'nothere' file not found/);
    // F8 from the top of the file moves to the mark, and its message is read out (the lint panel's).
    await h.control('Home');
    await h.page.keyboard.press('F8');
    const head = () =>
      h.page.evaluate(() => {
        const view = window.quilvanePage.editor.files.get('src/Main.cpp').view;
        return view.state.doc.lineAt(view.state.selection.main.head).number;
      });
    assert.equal(await head(), 1);
    // A stray word in Scene.h: its errors are Scene.h's, none is put on the untouched Main.cpp.
    await h.editCxx('src/Main.cpp', () => shippedMain);
    const scene = await h.page.evaluate(() =>
      window.quilvanePage.editor.files.get('src/Scene.h').view.state.doc.toString(),
    );
    await h.editCxx('src/Scene.h', (text) => text.replace('kRedStep', 'stray kRedStep'));
    assert.match(
      await h.buildCxx(),
      /^The C\+\+ did not compile: \d+ errors? in src\/Scene\.h \(marked in the editor\)\./,
    );
    // The list of errors is reached by Tab; choosing one opens its file at its line.
    const buttons = await h.page.$$eval('#cxx-errors button', (found) => found.map((b) => b.textContent));
    assert.ok(buttons.length >= 1 && buttons.every((text) => /^src\/Scene\.h:\d+: /.test(text)), buttons.join('\n'));
    await h.editCxx('src/Main.cpp', () => shippedMain);
    assert.equal(await h.text('#shader-label'), 'src/Main.cpp');
    await h.page.focus('#cxx-errors button');
    const chosen = buttons.length - 1;
    for (let i = 0; i < chosen; ++i) await h.page.keyboard.press('Tab');
    assert.equal(await h.page.evaluate(() => document.activeElement.textContent), buttons[chosen]);
    await h.page.keyboard.press('Enter');
    assert.equal(await h.text('#shader-label'), 'src/Scene.h');
    assert.ok(
      await h.page.evaluate(() => document.activeElement.closest('#shader') !== null),
      'the editor has no focus',
    );
    const sceneHead = await h.page.evaluate(() => {
      const view = window.quilvanePage.editor.files.get('src/Scene.h').view;
      return view.state.doc.lineAt(view.state.selection.main.head).number;
    });
    assert.equal(sceneHead, Number(/^src\/Scene\.h:(\d+):/.exec(buttons[chosen])[1]));
    await h.editCxx('src/Scene.h', () => scene);
    await refusesWhatTheDesktopRefuses(h);
  },

  async 'does not build again, on a reload, C++ that never got past its first frames; fetches a damaged cached file again'(
    h,
  ) {
    await h.load(h.url);
    await h.centreAfter(2);
    // A set-up that never ends: the watchdog stops it, and it showed no frame.
    const endless = setUpLoop(shippedMain);
    await h.editCxx('src/Main.cpp', () => endless);
    assert.match(await h.buildCxx(), /^Built in /);
    await h.until('the watchdog', async () => /without showing a frame/.test(await h.text('#output')), 60);
    await h.reload();
    assert.match(
      await h.text('#cxx-status'),
      /^Not run: the last time this C\+\+ ran, it did not get past its first frames/,
    );
    await sleep(1500);
    assert.match(await h.text('#cxx-status'), /^Not run: /, 'the reload built it after all');
    // Fixed, it runs, and proves itself: a later reload builds it at once.
    await h.editCxx('src/Main.cpp', () => '// fixed\n' + shippedMain);
    assert.match(await h.buildCxx(), /^Built in /);
    await h.centreAfter(35);
    await h.reload();
    await h.until('the build after the reload', async () => /^Built in /.test(await h.text('#cxx-status')), 120);
    // A byte of a cached compiler file flipped: the next visit drops it, fetches it again, says so, and builds.
    await h.centreAfter(35);
    const damaged = await h.page.evaluate(async () => {
      const cache = await caches.open('quilvane-cxx');
      const key = (await cache.keys()).find((request) => new URL(request.url).pathname.endsWith('/sysroot.pack'));
      if (!key) return false;
      const kept = await cache.match(key);
      const bytes = new Uint8Array(await kept.arrayBuffer());
      bytes[bytes.length >> 1] ^= 0xff;
      await cache.put(key, new Response(bytes, { headers: kept.headers }));
      return true;
    });
    assert.ok(damaged, 'sysroot.pack is not in the cache');
    await h.reload();
    await h.until('the build after the damaged cache', async () => /^Built in /.test(await h.text('#cxx-status')), 120);
    assert.match(
      await h.text('#cxx-status'),
      / The browser's cached copy of sysroot\.pack was damaged: it was fetched again\.$/,
    );
  },

  async 'marks the lines the program names in the editor'(h) {
    await h.load(h.url + hashOf(texts.fragmentError));
    let marks = await h.marks();
    assert.deepEqual(h.lines(marks), [lineOf(shipped, colourLine)]);
    // Frames come, but every draw fails: the run's summary does not say it draws.
    assert.match(await h.until('the run announced', () => h.text('#announce')), /its draws fail: it draws nothing\.$/);
    assert.deepEqual([...new Set(marks.map((mark) => mark.severity))], ['error']);
    assert.equal(await h.page.$$eval('.cm-lint-marker-error', (found) => found.length), 1, 'marks in the gutter');
    assert.match(
      await h.page.$$eval('.cm-lintRange-error', (found) => found.map((e) => e.textContent).join('|')),
      /u_Colr/,
    );
    // Hovered again while it has not shown: a mark laid out again under the
    // pointer (the editor measures as it loads) leaves the first hover on
    // nothing. Not more often: each move starts the editor's hover delay again.
    // The pointer leaves first: a move to where it already is sends no event
    // (Firefox), so the editor would never hear the second hover.
    let hovered = 0;
    assert.match(
      await h.until("the mark's tooltip", async () => {
        if (Date.now() - hovered > 2000) {
          await h.page.mouse.move(0, 0);
          await h.page.hover('.cm-lintRange-error');
          hovered = Date.now();
        }
        return h.text('.cm-tooltip-lint');
      }),
      /u_Colr/,
      'the message on hover',
    );
    await h.replaceText(texts.vertexError);
    await h.newRun(h.pressRunKeys);
    assert.deepEqual(h.lines(await h.marks()), [lineOf(shipped, positionLine)]);
    // A file without a stage's directive: the program's own line about it, at the file's first line.
    await h.replaceText(texts.noFragment);
    await h.newRun(() => h.page.click('#run'));
    marks = await h.marks();
    assert.deepEqual(h.lines(marks), [1]);
    assert.match(marks[0].message, /#shader fragment/);
    const said = new RegExp(
      'Shader file "' + shaderPath.replace(/\./g, '\\.') + '"(?: \\(working directory: [^)]*\\))?: (.*)',
    ).exec(await h.text('#output'));
    assert.ok(said, 'the output has no line about the shader file');
    assert.equal(marks[0].message, said[1], 'the mark says what the program said');
  },

  async "runs the editor's text, keeping the editor and the address"(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    await h.page.evaluate(() => {
      window.quilvaneMark = 'kept';
    });
    await h.control('End');
    await h.page.keyboard.type('\n// an edit');
    const head = () => h.page.evaluate(() => window.quilvanePage.editor.view.state.selection.main.head);
    const before = await head();
    await h.newRun(h.pressRunKeys);
    await h.centreAfter(2);
    assert.equal(await h.page.evaluate(() => window.quilvaneMark), 'kept', 'the page was loaded again');
    assert.equal(
      await h.page.evaluate(() => location.href.slice(location.origin.length)),
      '/',
      'the text went into the address',
    );
    assert.equal(await head(), before, 'the cursor moved');
    assert.ok((await h.editorText()).endsWith('\n// an edit'));
    await h.control('z');
    assert.equal(await h.editorText(), shipped, 'Ctrl+Z after Run did not undo the edit');
  },

  async 'runs the text of a pasted link, and of Back and Forward, and names a part it cannot read'(h) {
    const green = '0,255,0',
      red = '255,0,0';
    await h.load(h.url + hashOf(texts.green));
    assert.equal(await h.centreAfter(2), green);
    assert.equal(await h.editorText(), texts.green);
    await h.newRun(() => h.page.goto(h.url + hashOf(texts.red)));
    assert.equal(await h.centreAfter(2), red, 'the pasted link');
    assert.equal(await h.editorText(), texts.red);
    await h.newRun(() => h.page.goBack());
    assert.equal(await h.centreAfter(2), green, 'Back');
    assert.equal(await h.editorText(), texts.green);
    await h.newRun(() => h.page.goForward());
    assert.equal(await h.centreAfter(2), red, 'Forward');
    assert.equal(await h.editorText(), texts.red);
    // A C++ file that is no percent-encoded UTF-8 is left out, and said so: pasted, and opened.
    const badPart = hashOf(texts.green) + '&src/Main.cpp=%E0%A4%A';
    const said =
      /The link's src\/Main\.cpp is not percent-encoded UTF-8: left out, so the page's own file runs in its place\./;
    await h.newRun(() => h.page.goto(h.url + badPart));
    assert.equal(await h.centreAfter(2), green, 'the link with a bad part');
    assert.match(await h.text('#kept'), said);
    await h.load(h.url + badPart);
    assert.equal(await h.centreAfter(2), green, 'the link with a bad part, opened');
    assert.match(await h.text('#kept'), said);
  },

  async 'keeps C++ typed at an address through Back, in its undo with a note, a reload in the file it was in, and a link over it within reach'(
    h,
  ) {
    const green = texts.green;
    await h.load(h.url + hashOf(green));
    await h.centreAfter(2);
    // A pasted link, then typing in src/Main.cpp at its address.
    await h.newRun(() => h.page.goto(h.url + hashOf(texts.red)));
    const typed = '// Mine, typed at the second address.\n' + shippedMain;
    await h.editCxx('src/Main.cpp', () => typed);
    assert.match(await h.buildCxx(), /^Built in /);
    // Back: the first address has no C++, so the shipped file comes, and the note says where the typing went.
    await h.page.goBack();
    const mainText = () =>
      h.page.evaluate(() => window.quilvanePage.editor.files.get('src/Main.cpp').view.state.doc.toString());
    await h.until('Back to the first address', async () => (await mainText()) === shippedMain);
    assert.match(
      await h.text('#kept'),
      /^The address \(Back, Forward or a link\) replaced the text of [^:]*src\/Main\.cpp: Ctrl\+Z in /,
    );
    await h.control('z');
    assert.equal(await mainText(), typed, 'Ctrl+Z did not bring the typed C++ back');
    // A reload comes back in the file the visitor was in, and says the C++ was kept.
    await h.reload();
    assert.match(await h.text('#shader-label'), /^src\/Main\.cpp/);
    assert.equal(await mainText(), typed);
    assert.match(await h.text('#kept'), /Your src\/Main\.cpp from before, kept by this browser/);
    // A link carrying src/Main.cpp, opened afresh: its text comes, and the visitor's is one press away.
    const linked = "// The link's own.\n" + shippedMain;
    await h.page.goto('about:blank');
    await h.load(h.url + hashOf(green) + '&src/Main.cpp=' + encodeURIComponent(linked));
    await h.until("the link's C++", async () => (await mainText()) === linked);
    assert.match(
      await h.text('#kept'),
      /The link's src\/Main\.cpp replaced what you had typed in it before: Ctrl\+Z in it, or Your text from before, brings that back\./,
    );
    await h.page.click('#kept button');
    assert.equal(await mainText(), typed, '"Your text from before" did not bring the typed C++ back');
    await h.control('z');
    assert.equal(await mainText(), linked, "Ctrl+Z after it did not bring the link's text back");
  },

  async 'keeps its link current, and says when a text is too long for one'(h) {
    await h.load(h.url);
    await h.centreAfter(1);
    await h.page.focus('.cm-content');
    await h.page.keyboard.type('// typed ');
    await sleep(500);
    const href = await h.page.$eval('#link', (link) => link.getAttribute('href'));
    const prefix = h.url + '#shader=';
    assert.ok(href !== null && href.startsWith(prefix), 'no link: ' + href);
    assert.equal(decodeURIComponent(href.slice(prefix.length)), await h.editorText());
    await h.replaceText(shipped + '// ' + 'x'.repeat(1100000) + '\n');
    await sleep(500);
    assert.equal(await h.page.$eval('#link', (link) => link.getAttribute('href')), null, 'a link no browser takes');
    assert.match(await h.text('#note'), /too long for a link/);
  },

  async 'Reset runs the shipped file, and can be undone'(h) {
    await h.load(h.url + hashOf(texts.green));
    await h.centreAfter(2);
    await h.newRun(() => h.page.click('#reset'));
    const centre = await h.centreAfter(2);
    assert.ok(Math.abs(greenOf(centre) - sceneGreen) <= 1, "the scene's green after Reset: " + centre);
    assert.equal(await h.editorText(), shipped);
    await h.control('z');
    assert.equal(await h.editorText(), texts.green);
  },

  async 'folds and bounds what a program reports every frame'(h) {
    await h.load(h.url + hashOf(texts.unlinked));
    await h.centreAfter(300);
    // Every line still reaches the program's standard output.
    assert.ok((await programResult(h.page)).out.length > 300, 'lines the program wrote');
    const paneLines = await h.page.$eval('#output', (output) => output.childElementCount);
    assert.ok(paneLines < 40, paneLines + ' lines in the pane:\n' + (await h.text('#output')).slice(0, 2000));
    assert.match(
      await h.page.$eval('#output', (output) => output.lastElementChild.textContent.trim()),
      /lines above\)/,
    );
  },

  // The program's check asks for GL's errors before its call and after it. Asked
  // again with no call of the program's between, the answer is known without a
  // round trip to WebGL (web/gl-errors.js). Within a frame, from its glClear to its
  // draw, every call is then followed by one ask; only an error is asked after again.
  async 'asks WebGL for errors once after each call of a frame, and still hears each failed draw'(h) {
    await h.page.evaluateOnNewDocument(() => {
      const calls = (window.quilvaneWebGlCalls = []);
      const methods = WebGL2RenderingContext.prototype;
      for (const name of Object.getOwnPropertyNames(methods)) {
        const call = Object.getOwnPropertyDescriptor(methods, name).value;
        if (typeof call !== 'function' || name === 'constructor') continue;
        methods[name] = function (...args) {
          const result = call.apply(this, args);
          calls.push(name === 'getError' ? 'getError ' + result : name);
          return result;
        };
      }
    });
    await h.load(h.url + hashOf(texts.unlinked));
    await h.centreAfter(5);
    const calls = (await programResult(h.page)).webGlCalls;
    // Each frame's calls, from its glClear to its draw.
    const frames = [];
    let frame = null;
    for (const call of calls) {
      if (call === 'clear') frames.push((frame = []));
      if (call === 'drawElements') frame = null;
      else if (frame) frame.push(call);
    }
    assert.ok(frames.length >= 5, frames.length + ' frames');
    for (const frame of frames)
      assert.deepEqual(
        frame.filter((call, i) => call.startsWith('getError') && frame[i - 1] === 'getError 0'),
        [],
        'asked WebGL again with no call since its answer of no error:\n' + frame.join(' '),
      );
    // No program linked: each draw raises GL_INVALID_OPERATION, heard and reported.
    const afterDraws = calls.flatMap((call, i) => (call === 'drawElements' ? [calls[i + 1]] : []));
    assert.ok(afterDraws.length >= 5, afterDraws.length + ' draws');
    assert.deepEqual([...new Set(afterDraws)], ['getError 1282']);
    const reports = (await programResult(h.page)).out.filter((line) =>
      /^\[OpenGL Error\] \(1282\): glDrawElements/.test(line),
    );
    assert.ok(reports.length >= afterDraws.length, reports.length + ' draws reported of ' + afterDraws.length);
  },

  async 'says a lone surrogate or a NUL cannot be run, instead of throwing, typed or kept through a reload'(h) {
    await h.load(h.url);
    await h.centreAfter(1);
    await h.page.evaluate(() => {
      const view = window.quilvanePage.editor.view;
      view.dispatch({
        changes: { from: view.state.doc.line(5).from, insert: '// \uD800\n' },
        userEvent: 'input.paste',
      });
    });
    const before = await h.runs();
    await h.page.click('#run');
    await sleep(500);
    assert.equal((await h.runs()) - before, 0, 'a run started');
    assert.match(await h.text('#output'), /Line 5 holds a lone UTF-16 surrogate/);
    assert.deepEqual(h.lines(await h.marks()), [5]);
    assert.equal(await h.page.$eval('#link', (link) => link.getAttribute('href')), null);
    assert.match(await h.text('#note'), /lone surrogate/);
    // Kept as typed, it is not run by a reload either: shown, and marked.
    await h.reload();
    assert.equal(await h.runs(), 0, 'the reload ran a text that cannot be written as UTF-8');
    assert.match(await h.text('#output'), /Not run: Line 5 holds a lone UTF-16 surrogate/);
    assert.deepEqual(h.lines(await h.marks()), [5]);
    // A NUL, where GL would end the stage's text: named at its line.
    await h.replaceText(shippedWith(colourLine, 'color = u_Color;\0'));
    await h.page.click('#run');
    await sleep(500);
    assert.equal(await h.runs(), 0, 'a text with a NUL ran');
    assert.match(await h.text('#output'), new RegExp('Line ' + lineOf(shipped, colourLine) + ' holds a NUL character'));
    assert.deepEqual(h.lines(await h.marks()), [lineOf(shipped, colourLine)]);
  },

  async "shows the focused editor's and source viewer's rings, inside the boxes that clip them"(h) {
    await h.load(h.url);
    await h.centreAfter(1);
    // How much of each of the holder's four edges (6 pixels each side of its
    // box) shows the ring's colour (index.html), in the pixels of a screenshot.
    const ringAlongEdges = async (holder = '#shader') => {
      // (A screenshot's clip is in the document's coordinates.)
      const box = await h.page.$eval(holder, (e) => {
        const r = e.getBoundingClientRect();
        return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
      });
      const png = await h.page.screenshot({
        clip: { x: box[0] - 6, y: box[1] - 6, width: box[2] + 12, height: box[3] + 12 },
        encoding: 'base64',
      });
      return h.page.evaluate(async (data) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + data;
        await image.decode();
        const { width, height } = image;
        const canvas = Object.assign(document.createElement('canvas'), { width, height });
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const rgba = context.getImageData(0, 0, width, height).data;
        const ring = (x, y) => {
          const at = (y * width + x) * 4;
          return (
            Math.abs(rgba[at] - 0x9c) < 24 && Math.abs(rgba[at + 1] - 0xdc) < 24 && Math.abs(rgba[at + 2] - 0xfe) < 24
          );
        };
        const band = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];
        const share = (length, hit) =>
          Array.from({ length }, (_, i) => band.some((d) => hit(i, d))).filter(Boolean).length / length;
        return [
          share(width, (x, d) => ring(x, d)),
          share(width, (x, d) => ring(x, height - 1 - d)),
          share(height, (y, d) => ring(d, y)),
          share(height, (y, d) => ring(width - 1 - d, y)),
        ].map((f) => Math.round(f * 100));
      }, png);
    };
    assert.ok(
      (await ringAlongEdges()).every((percent) => percent < 50),
      'a ring before the editor has the focus',
    );
    // The window has the focus, as a visitor's has: headless Chromium's is told
    // so (over CDP, which Firefox's driver lacks; its own window has the focus).
    if (h.page.browser().protocol === 'cdp') await h.page.emulateFocusedPage(true);
    await h.page.focus('.cm-content');
    await sleep(300);
    const edges = await ringAlongEdges();
    assert.ok(
      edges.every((percent) => percent >= 95),
      'the focus ring shows along only ' + edges.join(', ') + ' % of the top, bottom, left and right edges',
    );
    // The active line's number, as the pixels show it: its text against its ground.
    const contrast = await h.page.$eval('#shader .cm-activeLineGutter', (e) => {
      const r = e.getBoundingClientRect();
      return [r.x + window.scrollX, r.y + window.scrollY, r.width, r.height];
    });
    const gutter = await h.page.screenshot({
      clip: { x: contrast[0], y: contrast[1], width: contrast[2], height: contrast[3] },
      encoding: 'base64',
    });
    const ratio = await h.page.evaluate(async (data) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + data;
      await image.decode();
      const canvas = Object.assign(document.createElement('canvas'), { width: image.width, height: image.height });
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const rgba = context.getImageData(0, 0, image.width, image.height).data;
      const luminance = (at) =>
        [0, 1, 2]
          .map((c) => rgba[at + c] / 255)
          .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
          .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
      // The ground: the corner's colour; the text: the pixel farthest from it.
      const ground = luminance(0);
      let text = ground;
      for (let at = 0; at < rgba.length; at += 4) if (luminance(at) > text) text = luminance(at);
      return (text + 0.05) / (ground + 0.05);
    }, gutter);
    assert.ok(ratio >= 4.5, "the focused editor's active line number is at " + ratio.toFixed(2) + ':1');
    // The Frame panel's source viewer, focused: its ring all round too.
    await inspect(h);
    await h.page.focus('#frame-source .cm-content');
    await h.page.$eval('#frame-source', (e) => e.scrollIntoView({ block: 'center' }));
    await sleep(300);
    const viewer = await ringAlongEdges('#frame-source');
    assert.ok(
      viewer.every((percent) => percent >= 95),
      "the source viewer's ring shows along only " + viewer.join(', ') + ' % of its edges',
    );
  },

  async "passes axe-core's checks: at start, after a failed Run, with the Frame panel open"(h) {
    const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    const violations = async () => {
      await h.page.evaluate(axe);
      return h.page.evaluate(async () => {
        const found = await window.axe.run(document, {
          runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'],
          // The program's frame holds only its canvas, named by the frame's
          // title here; it has an origin of its own, where axe-core is not.
          iframes: false,
        });
        return found.violations.map(
          (v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`,
        );
      });
    };
    await h.load(h.url);
    await h.centreAfter(2);
    assert.deepEqual(await violations(), [], 'at start');
    await h.replaceText(texts.fragmentError);
    await h.newRun(h.pressRunKeys);
    await h.marks();
    // With the editor focused, as a visitor has it after Ctrl+Enter: its active line's number too.
    await h.page.focus('.cm-content');
    assert.deepEqual(await violations(), [], 'after a failed Run');
    await h.replaceText(shipped);
    await h.newRun(h.pressRunKeys);
    await inspect(h);
    await h.page.focus('#frame-record [role="listbox"]');
    for (let i = 0; i < 3; ++i) await h.page.keyboard.press('ArrowDown');
    assert.deepEqual(await violations(), [], 'with the Frame panel open at a call');
    await h.page.focus('#frame-source .cm-content');
    assert.deepEqual(await violations(), [], 'with the source viewer focused');
  },

  async 'lets Tab pass through the program and out of the editor'(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    const where = () =>
      h.page.evaluate(() => {
        const at = document.activeElement;
        if (!at || at === document.body) return 'body';
        return at.id || String(at.className).split(' ')[0] || at.tagName.toLowerCase();
      });
    const path = [];
    let frameRing = '';
    for (let press = 0; press < 10 && path[path.length - 1] !== 'cm-content'; ++press) {
      await h.page.keyboard.press('Tab');
      path.push(await where());
      // The ring comes as the page hears the focus leave it (a blur, then a task): a moment later.
      if (path[path.length - 1] === 'program')
        frameRing = await h
          .until(
            "the program's ring",
            () =>
              h.page.$eval('#program', (frame) => {
                const style = getComputedStyle(frame).outlineStyle;
                return style !== 'none' && style;
              }),
            2,
          )
          .catch(() => 'none');
    }
    assert.ok(
      path.includes('program') && path.indexOf('program') < path.length - 1,
      "Tab never reached the program's frame, or stayed there: " + path,
    );
    assert.equal(path[path.length - 1], 'cm-content', 'Tab never reached the editor: ' + path);
    assert.notEqual(frameRing, 'none', "no focus ring on the program's frame");
    assert.equal(
      await h.page.$eval('#shader', (holder) => {
        const style = getComputedStyle(holder);
        return holder.matches(':focus-within') ? style.outlineStyle + ' ' + style.outlineColor : 'unfocused';
      }),
      'solid rgb(156, 220, 254)',
      "the editor's focus ring",
    );
    const before = await h.editorText();
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'cm-content');
    assert.notEqual(await h.editorText(), before, 'Tab in the editor did not indent');
    // Escape, then Tab, however long after: the focus moves on and the text stays.
    const indented = await h.editorText();
    await h.page.keyboard.press('Escape');
    await sleep(2500);
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'run', 'Escape, then Tab 2.5 s later, did not leave the editor for Run');
    assert.equal(await h.editorText(), indented, 'Escape, then Tab, changed the text');
    // Back in the editor, Tab indents again.
    await h.page.focus('.cm-content');
    await h.page.keyboard.press('Tab');
    assert.notEqual(await h.editorText(), indented, 'after leaving, Tab no longer indents');
    // Escape, then another key, then Tab: it indents, and the focus stays.
    await h.page.keyboard.press('Escape');
    await h.page.keyboard.press('End');
    const moved = await h.editorText();
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'cm-content', 'Escape, another key, then Tab left the editor');
    assert.notEqual(await h.editorText(), moved, 'Escape, another key, then Tab did not indent');
    // Ctrl+M: Tab moves on until Ctrl+M again, through typing and a return to the editor.
    await h.control('m');
    await h.page.keyboard.type('x');
    const typedInMode = await h.editorText();
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'run', 'after Ctrl+M and typing, Tab did not move on');
    await h.page.focus('.cm-content');
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'run', 'after Ctrl+M, Tab stopped moving on once the focus came back');
    assert.equal(await h.editorText(), typedInMode, 'Tab in the Ctrl+M mode changed the text');
    await h.control('m');
    await h.page.keyboard.press('Tab');
    assert.equal(await where(), 'cm-content', 'after Ctrl+M again, Tab still moved on');
    assert.match((await h.text('.hint')).replace(/\s+/g, ' '), /then Tab moves on/);
    assert.equal(
      await h.page.$eval('.cm-content', (content) => content.getAttribute('aria-describedby')),
      'shader-hint',
      'the hint is not tied to the editor',
    );
    assert.equal(
      await h.page.$eval(
        '.cm-content',
        (content) => document.getElementById(content.getAttribute('aria-labelledby')).textContent,
      ),
      shaderPath,
    );
    assert.notEqual(
      await h.page.$eval('#shader-label', (label) => label.tagName),
      'LABEL',
      'a <label> of no form control',
    );
    assert.equal(await h.page.$eval('#announce', (region) => region.getAttribute('role')), 'status');
    assert.match(await h.until('the run announced', () => h.text('#announce')), /Run 1: the program wrote 1 line/);
  },

  async 'keeps what the visitor typed through a reload, until Reset'(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    await h.control('End');
    await h.page.keyboard.type('\n// kept across a reload');
    const typed = await h.editorText();
    await h.reload();
    assert.equal(await h.editorText(), typed, 'the reload lost the edit');
    assert.equal(await h.runs(), 1);
    assert.match(await h.text('#kept'), /Reset goes back to the shipped file/);
    await h.newRun(() => h.page.click('#reset'));
    await h.reload();
    assert.equal(await h.editorText(), shipped, 'after Reset, a reload brought the edit back');
    assert.equal(await h.text('#kept'), '');
    // A link opened over a kept text runs the link's; Ctrl+Z brings the typed one back.
    await h.control('End');
    await h.page.keyboard.type('\n// typed before a link');
    const beforeLink = await h.editorText();
    await h.page.goto('about:blank');
    await h.load(h.url + hashOf(texts.green));
    assert.equal(await h.editorText(), texts.green, "a link's text did not replace the kept one");
    assert.equal(await h.centreAfter(2), '0,255,0');
    assert.match(await h.text('#kept'), /Ctrl\+Z/);
    await h.control('z');
    assert.equal(await h.editorText(), beforeLink, 'Ctrl+Z did not bring back what was typed before the link');
    await h.reload();
    assert.equal(await h.editorText(), beforeLink, 'a reload at the link lost what was typed there');
    assert.match(await h.text('#kept'), /from your last visit/);
    // Another link, then Back: the note about the kept text goes with it.
    await h.newRun(() =>
      h.page.evaluate((hash) => {
        location.hash = hash;
      }, hashOf(texts.red)),
    );
    // The kept text was typed: the note says where it went.
    assert.match(
      await h.text('#kept'),
      /^The address \(Back, Forward or a link\) replaced the text of res\/shaders\/Basic\.shader: Ctrl\+Z/,
      "the note about the kept text stayed over another link's",
    );
    await h.newRun(() => h.page.goBack());
    assert.equal(await h.editorText(), texts.green);
    assert.equal(await h.text('#kept'), '', 'the note came back with Back');
    // A browser that keeps nothing (its storage full): each file's typing says so, until it keeps again.
    await h.page.evaluate(() => {
      window.quilvaneSetItem = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    const refused = /^This browser would not keep (.*) \(its storage is off, or full\): a reload would lose it\./;
    await h.control('End');
    await h.page.keyboard.type('\n// not kept');
    assert.equal(refused.exec(await h.text('#kept'))?.[1], 'this text', 'no word that the shader is not kept');
    await h.editCxx('src/Main.cpp', (text) => text + '\n// not kept either\n');
    assert.equal(refused.exec(await h.text('#kept'))?.[1], 'src/Main.cpp', 'no word that Main.cpp is not kept');
    await h.page.evaluate(() => (Storage.prototype.setItem = window.quilvaneSetItem));
    await h.editCxx('src/Main.cpp', (text) => text + '// kept\n');
    assert.equal(await h.text('#kept'), '', 'the word stayed once the browser kept the file');
  },

  async "keeps each tab's own text: two tabs typing in turn lose neither"(h) {
    await h.load(h.url);
    const other = await h.page.browserContext().newPage();
    try {
      await other.evaluateOnNewDocument(settingsForTheTestHook, { place: 'Page', closeAfter: 0, fullFrames: [] });
      await other.goto(h.url);
      await other.waitForFunction(() => window.quilvanePage.editor, { timeout: 60000 });
      const type = (tab, words) =>
        tab.evaluate((text) => {
          const view = window.quilvanePage.editor.view;
          view.dispatch({ changes: { from: view.state.doc.length, insert: text }, userEvent: 'input.type' });
          return view.state.doc.toString();
        }, words);
      await type(h.page, '\n// the first tab');
      const theirs = await type(other, '\n// the second tab');
      const mine = await type(h.page, ', again');
      await h.reload();
      assert.equal(await h.editorText(), mine, "a reload lost this tab's text");
      await other.reload();
      await other.waitForFunction(() => window.quilvanePage.editor, { timeout: 60000 });
      assert.equal(
        await other.evaluate(() => window.quilvanePage.editor.text()),
        theirs,
        "the other tab's reload brought back this tab's text",
      );
    } finally {
      await other.close();
    }
  },

  async 'runs nothing after a lost context until the visitor presses Run'(h) {
    await h.load(h.url);
    await h.centreAfter(2);
    await h.control('End');
    await h.page.keyboard.type('\n// never ends');
    const typed = await h.editorText();
    // The next run loses its context, as a shader that never ends makes the browser take it.
    await h.page.evaluate(() => {
      window.quilvaneTest.loseContextAfter = 2;
    });
    await h.newRun(h.pressRunKeys);
    await h.until('the lost context said', async () => /took the WebGL context back/.test(await h.text('#output')));
    assert.match(await h.text('#output'), /a shader that never ends/);
    await sleep(1000);
    await h.reload();
    await sleep(1000);
    assert.equal(await h.runs(), 0, 'the reload ran the text that lost the context again');
    assert.equal(await h.page.evaluate(() => Boolean(document.getElementById('program'))), false);
    assert.equal(await h.editorText(), typed, 'the reload lost the text');
    assert.match(await h.text('#output'), /Not run: the last time this text ran/);
    await h.newRun(() => h.page.click('#run'));
    const centre = await h.centreAfter(2);
    assert.ok(Math.abs(greenOf(centre) - sceneGreen) <= 1, 'Run after the held reload: ' + centre);
  },

  // The first frame is in the page's document: on a slow network its program
  // may have loaded, and said hello, before the page's script came to listen.
  async "starts its program when the page's script comes after the program has loaded"(h) {
    const slow = await holdingBack(h.url, 'index.js', 2000);
    try {
      await h.load(slow.url);
      const centre = await h.centreAfter(2);
      assert.ok(Math.abs(greenOf(centre) - sceneGreen) <= 1, 'the program drew ' + centre);
      assert.equal(await h.runs(), 1);
      assert.doesNotMatch(await h.text('#output'), /could not be loaded/);
    } finally {
      slow.server.closeAllConnections();
      slow.server.close();
    }
  },
};

// A server in front of URL that holds back its answer for the file NAME by
// MS: a network slow for that one file. INSTEAD: files answered with other
// text, as a host that sends a page of its own for them.
async function holdingBack(url, name, ms, instead = {}) {
  const server = http.createServer((request, response) => {
    const address = new URL(request.url, url);
    const file = path.posix.basename(address.pathname);
    const forward = () => {
      if (file in instead) {
        response.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': Buffer.byteLength(instead[file]) });
        response.end(request.method === 'HEAD' ? undefined : instead[file]);
        return;
      }
      const upstream = http.request(address, { method: request.method, headers: request.headers }, (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
      });
      upstream.on('error', () => response.destroy());
      request.pipe(upstream);
    };
    if (file === name) setTimeout(forward, ms);
    else forward();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A file of the page that is missing, or cut short (as a rebuild or a failed
// copy leaves it), and what the page must say of it: one page a case, all
// tried in one browser.
const brokenFiles = [
  { name: 'program.js', says: 'program.js could not be loaded (404 Not Found)' },
  { name: 'program.wasm', says: 'program.wasm could not be loaded (404 Not Found)' },
  { name: 'program.wasm', truncated: true, says: 'program.wasm could not be loaded (' },
  { name: 'editor.js', says: 'editor.js could not be loaded (404 Not Found)' },
  { name: 'program.html', says: 'program.html could not be loaded (404 Not Found)' },
  // A host's page of its own in the program's place, loaded before the page's script came to listen.
  {
    name: 'program.html',
    inItsPlace: '<!doctype html><title>Not here</title><p>Not here.</p>',
    says: 'program.html could not be loaded (it is not the program)',
  },
];

async function namesTheFileThatDidNotLoad(browserPath) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-broken-'));
  try {
    brokenFiles.forEach((broken, i) => {
      const page = path.join(folder, String(i));
      fs.cpSync(fs.realpathSync(path.join(webDir, 'test')), page, { recursive: true });
      const file = path.join(page, broken.name);
      if (broken.truncated) fs.truncateSync(file, Math.floor(fs.statSync(file).size / 2));
      else if (!broken.inItsPlace) fs.rmSync(file);
    });
    // The files are missing on purpose, and the program cannot start without them.
    await withPage(
      browserPath,
      path.join(folder, '0'),
      async (h) => {
        for (const [i, broken] of brokenFiles.entries()) {
          const what =
            broken.name + (broken.truncated ? ', cut short' : broken.inItsPlace ? ', another page' : ', missing');
          const served = await serve(path.join(folder, String(i)));
          const slow =
            broken.inItsPlace &&
            (await holdingBack(served.url, 'index.js', 2000, { [broken.name]: broken.inItsPlace }));
          try {
            await h.page.goto(slow ? slow.url : served.url);
            await h.until('a reason: ' + what, async () => /could not be loaded/.test(await h.text('#output')));
            await sleep(500);
            const shown = await h.text('#output');
            assert.ok(shown.includes(broken.says), what + ': ' + shown);
            assert.ok(!shown.includes('Loading the program'), what + ': ' + shown);
            assert.ok(!shown.includes('Aborted('), what + ", emscripten's own words: " + shown);
          } finally {
            served.server.close();
            if (slow) {
              slow.server.closeAllConnections();
              slow.server.close();
            }
          }
        }
      },
      { allowFailures: true },
    );
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// A compiler file that arrives damaged (here cut short on the server): its
// reason stays, not overwritten by the other downloads' progress, and the next
// Run, with the file whole again, fetches what is missing and builds.
async function saysWhyTheCompilerDidNotArrive(browserPath) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-cut-'));
  try {
    fs.cpSync(fs.realpathSync(path.join(webDir, 'test')), folder, { recursive: true });
    const file = path.join(folder, 'cxx', 'binaryen.js');
    const whole = fs.readFileSync(file);
    fs.truncateSync(file, Math.floor(whole.length / 2));
    await withPage(browserPath, folder, async (h) => {
      await h.load(h.url);
      await h.centreAfter(2);
      await h.editCxx('src/Main.cpp', () => '// cut\n' + shippedMain);
      const said = /^binaryen\.js arrived damaged \(its bytes are not the build's\): press Run to fetch it again\./;
      await h.pressRunKeys();
      await h.until('the reason', async () => said.test(await h.text('#cxx-status')), 180);
      await sleep(3000);
      assert.match(await h.text('#cxx-status'), said, 'the reason did not stay');
      fs.writeFileSync(file, whole);
      assert.match(await h.buildCxx(), /^Built in /);
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

for (const [mistake, [text, call, reason]] of Object.entries(planted)) {
  cases['marks the row of a planted mistake: ' + mistake] = async (h) => {
    await h.load(h.url + hashOf(text));
    await h.centreAfter(2);
    const capture = await inspect(h);
    const row = allCallsOf(capture.record).find((r) => r.call === call && r.problems);
    assert.ok(row && row.problems, call + ' has no problem row');
    assert.match(row.problems.map((p) => p.reason).join('\n'), reason);
    assert.match(await h.text('.frame-detail'), reason, 'the panel does not open at the problem');
  };
}

// The desktop report (quilvane-frame's index.html), opened from disk: no server, no network.
const frameProgram = process.env.QUILVANE_FRAME_PROGRAM || '';
async function opensTheDesktopReport(browserPath) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quilvane-report-'));
  try {
    fs.cpSync(path.join(root, 'res'), path.join(folder, 'res'), { recursive: true });
    const made = spawnSync(frameProgram, [], {
      cwd: folder,
      env: { ...process.env, QUILVANE_FRAME_DIR: 'frame' },
      encoding: 'utf8',
      timeout: 60000,
    });
    assert.equal(made.status, 0, 'quilvane-frame: ' + made.stdout + made.stderr);
    const context = await (await browserFor(browserPath, { touch: false })).createBrowserContext();
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto('file://' + path.join(folder, 'frame', 'index.html'));
      await page.waitForSelector('.frame-compare', { timeout: 20000 });
      const record = JSON.parse(fs.readFileSync(path.join(folder, 'frame', 'record.json'), 'utf8'));
      const rows = record.sections.reduce((sum, section) => sum + section.rows.filter((row) => !row.check).length, 0);
      assert.equal(await page.$$eval('[role="option"]', (found) => found.length), rows);
      const words = await page.$eval('.frame-compare', (element) => element.textContent);
      assert.match(words, /^frame 1 against frame 0: the same 9 calls, from the same lines, in the same order\./);
      assert.match(
        words,
        /What differs is only: programs\/1\/uniforms\/u_Color\/value \(its first value only\), .*; and the picture after glDrawElements at src\/Main\.cpp:\d+\.$/,
      );
      // By keyboard: the list is one Tab stop, and Down chooses the next call.
      // (From the page itself: Firefox starts with the focus in its own window.)
      await page.click('h1');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'listbox');
      await page.keyboard.press('ArrowDown');
      assert.match(await page.$eval('.frame-detail h3', (element) => element.textContent), /^set-up #2: glewInit$/);
      // Frame 1's draw: its vertices as its vertex stage saw them, and a pixel's history, by keyboard.
      for (let i = 0; i < 300; ++i) {
        const chosen = await page.$eval('.frame-detail h3', (element) => element.textContent);
        if (/^frame 1 #\d+: glDrawElements$/.test(chosen)) break;
        await page.keyboard.press('ArrowDown');
      }
      assert.deepEqual(
        await page.$$eval('.frame-mesh tr', (lines) => lines.slice(1).map((line) => line.lastChild.textContent)),
        ['inside', 'inside', 'inside', 'inside', 'inside', 'inside'],
      );
      await page.focus('.frame-picture');
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => /^Pixel 320, 240/.test(document.querySelector('.frame-history').textContent), {
        timeout: 20000,
      });
      assert.match(
        await page.$eval('.frame-history', (element) => element.textContent),
        /#\d+ glDrawElements at src\/Main\.cpp:\d+ wrote it: 0, 0, 0 → \d+, \d+, \d+ \(this call\)/,
      );
      // The report shows the C++ lines from the sources it carries.
      await page.focus('[role="listbox"]');
      await page.keyboard.press('End');
      assert.match(
        await page.$eval('.frame-side', (element) => element.textContent),
        /~VertexArray|glDeleteVertexArrays/,
      );
      assert.deepEqual(errors, [], 'the report threw');
    } finally {
      await context.close();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// On a phone (390 by 844, touch): Run and the program on one screen, each
// button big enough to touch, no keyboard hint, the compiler asked for before
// it is fetched, and a Run's result in view.
async function worksOnAPhone(h) {
  await h.load(h.url);
  await h.centreAfter(2);
  const box = (selector) =>
    h.page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return {
        top: r.top + window.scrollY,
        bottom: r.bottom + window.scrollY,
        height: r.height,
        shown: e.checkVisibility(),
      };
    });
  const program = await box('#program');
  const run = await box('#run');
  assert.ok(run.bottom - program.top <= 844, `Run ends ${run.bottom - program.top} px below the program's top`);
  const small = await h.page.$$eval('button, select', (found) =>
    found
      .filter((e) => e.checkVisibility())
      .map((e) => [e.id || e.textContent.trim(), e.getBoundingClientRect().height])
      .filter(([, height]) => height < 44),
  );
  assert.deepEqual(small, [], 'buttons under 44 px high');
  assert.equal((await box('#shader-hint')).shown, false, 'the keyboard hint shows on a touch screen');
  // A tap on Scene.h and a keystroke: the page asks before the compiler comes.
  await h.page.tap('#files button[data-file="src/Scene.h"]');
  await h.page.tap('#shader .cm-content');
  await h.page.keyboard.type('// mine\n');
  const asking = await h.until('the ask', () => h.page.$('#fetch-compiler'));
  assert.match(await h.text('#cxx-status'), /fetches \(about \d+ MB, once/);
  assert.deepEqual(
    h.requested.filter((u) => /llvm\.core\.wasm|sysroot\.pack/.test(u)),
    [],
    'the compiler came before the visitor asked for it',
  );
  await asking.tap();
  await h.until('the compiler fetched', async () => h.requested.some((u) => u.endsWith('/llvm.core.wasm')), 60);
  // Run, tapped: built, and the program in view with Run beneath it.
  await h.page.evaluate(() => {
    document.getElementById('cxx-status').textContent = '';
  });
  await h.page.tap('#run');
  await h.until('the build', async () => /^Built in /.test(await h.text('#cxx-status')), 180);
  await h.centreAfter(2);
  const seen = await h.page.evaluate(() =>
    ['#program', '#run'].map((selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    }),
  );
  assert.deepEqual(seen, [true, true], 'the program and Run are not both on the screen after Run');
}

// A link's text runs at once, in a frame with an origin of its own: what runs
// there (here, the test's own code, as a hostile sender's would) reaches
// neither the page's storage nor its document, nor fetches the page's files.
// (Its refused fetch, and the refused inline script, are the failures the
// browsers report here: withPage is told to allow them.)
async function keepsTheFrameFromThePage(h) {
  await h.load(h.url + hashOf(texts.green));
  assert.equal(await h.centreAfter(2), '0,255,0');
  assert.equal(await h.page.$eval('#program', (frame) => frame.getAttribute('sandbox')), 'allow-scripts');
  const frame = h.page.frames().find((f) => /\/program\.html$/.test(f.url()));
  assert.ok(frame, "the program's frame");
  const reached = await frame.evaluate(async () => {
    const tried = {};
    const attempt = (name, what) => {
      try {
        what();
        tried[name] = 'reached';
      } catch (error) {
        tried[name] = error.name;
      }
    };
    attempt("the page's storage", () => window.parent.localStorage.getItem('quilvane.shader'));
    attempt("the page's document", () => window.parent.document.title);
    attempt("the top's document", () => window.top.document.body.textContent);
    attempt('storage of its own', () => window.localStorage.length);
    tried.origin = window.origin;
    tried["the page's files"] = await fetch('index.html').then(
      () => 'fetched',
      (error) => error.name,
    );
    return tried;
  });
  assert.deepEqual(reached, {
    "the page's storage": 'SecurityError',
    "the page's document": 'SecurityError',
    "the top's document": 'SecurityError',
    'storage of its own': 'SecurityError',
    origin: 'null',
    "the page's files": 'TypeError',
  });
  // Each page's policy, in its <meta> and as the server's header; an inline script does not run.
  const policies = await h.page.evaluate(async () => {
    const said = {};
    for (const name of ['index.html', 'program.html', 'program-frame.html', 'program-cxx.html']) {
      const answer = await fetch(name);
      const meta = new DOMParser()
        .parseFromString(await answer.text(), 'text/html')
        .querySelector('meta[http-equiv="Content-Security-Policy"]');
      said[name] = { meta: meta && meta.content, header: answer.headers.get('Content-Security-Policy') };
    }
    const script = document.createElement('script');
    script.textContent = 'window.quilvaneInlineRan = true;';
    document.body.appendChild(script);
    said.inline = window.quilvaneInlineRan === true;
    return said;
  });
  assert.equal(policies.inline, false, 'an inline script ran');
  const scripts = (policy) => (/(?:^|;)\s*script-src ([^;]*)/.exec(policy || '') || [])[1];
  for (const name of ['index.html', 'program.html', 'program-frame.html', 'program-cxx.html']) {
    assert.equal(policies[name].header, policies[name].meta, name + ': the header is the <meta>');
    // WebAssembly only in the program's frame.
    assert.equal(scripts(policies[name].meta), name === 'index.html' ? "'self'" : "'self' 'wasm-unsafe-eval'", name);
  }
}

for (const [browserName, browserPath] of browsers) {
  // Skipped where the browser is missing, and failed under CI, which must run every test.
  const missing =
    browserPath && fs.existsSync(browserPath)
      ? false
      : browserName + ' is not installed (./scripts/web.sh installs it)';
  const options = { skip: missing && process.env.CI !== 'true' ? missing : false, timeout: 240000 };
  for (const [title, run] of Object.entries(cases)) {
    test(browserName + ': ' + title, options, async () => {
      assert.ok(!missing, missing + ', and CI must run every test');
      await withPage(browserPath, path.join(webDir, 'test'), run);
    });
  }
  test(
    browserName +
      ": keeps the program's frame from the page: its storage, its document, its files; and runs no inline script",
    options,
    async () => {
      assert.ok(!missing, missing + ', and CI must run every test');
      await withPage(browserPath, path.join(webDir, 'test'), keepsTheFrameFromThePage, { allowFailures: true });
    },
  );
  test(browserName + ": works on a phone's screen, by touch", options, async () => {
    assert.ok(!missing, missing + ', and CI must run every test');
    await withPage(browserPath, path.join(webDir, 'test'), worksOnAPhone, { phone: true });
  });
  test(browserName + ': names the file that did not load, and why', options, async () => {
    assert.ok(!missing, missing + ', and CI must run every test');
    await namesTheFileThatDidNotLoad(browserPath);
  });
  test(
    browserName + ': says why the compiler did not arrive, and fetches it again on the next Run',
    options,
    async () => {
      assert.ok(!missing, missing + ', and CI must run every test');
      await saysWhyTheCompilerDidNotArrive(browserPath);
    },
  );
  const noReport = !frameProgram && "no quilvane-frame (the frame recorder's headers are not installed)";
  test(
    browserName + ': opens the desktop frame report from disk',
    {
      ...options,
      skip: options.skip || (noReport && process.env.CI !== 'true' ? noReport : false),
    },
    async () => {
      assert.ok(!missing, missing + ', and CI must run every test');
      assert.ok(!noReport, noReport + ', and CI must run every test');
      await opensTheDesktopReport(browserPath);
    },
  );
}
