// The page's editors (bundled by esbuild into editor.js, see
// scripts/web.sh): CodeMirror with GLSL and C++ highlighting and line numbers,
// the program's "FILE:LINE[:COLUMN]: error: ..." lines as marks at the editor's
// lines, Run (the button or Ctrl+Enter) in a new program frame, Reset, a link
// that carries the text, the text kept by the browser across a reload, and the
// output pane. The shader file, src/Scene.h and src/Main.cpp are edited (a C++
// edit is built in the browser, web/cxx.js); the rest of src/ is read. The
// program already runs: the page's inline script started it (index.html); this
// takes over its output.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, indentOnInput, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { cpp, shader } from '@codemirror/legacy-modes/mode/clike';
import { forEachDiagnostic, lintGutter, lintKeymap, setDiagnostics } from '@codemirror/lint';
import { EditorState, Prec } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  ViewPlugin,
} from '@codemirror/view';
import { kShaderPath, kShippedShader as shipped } from 'quilvane-shader';
import examples from 'quilvane-examples';
import sources from 'quilvane-sources';
import { codeColours, darkTheme } from './code-style.js';
import { kEditable } from './cxx-files.mjs';
import { CxxBuilder } from './cxx.js';
import { OutputPane } from './output.js';

const page = window.quilvanePage;
// The longest address both browsers take (Firefox's network.standard-url.max-length;
// Chromium's limit is twice that). A longer link would fail, or be cut, silently.
const kMaxAddress = 1000000;

// What the inline script showed of the program's first lines is shown again, folded.
const output = new OutputPane(document.getElementById('output'));
const note = document.getElementById('note');
const link = document.getElementById('link');
const kept = document.getElementById('kept');

// The program's lines that name the file's lines, as an editor reads a compiler's.
const fileLine = new RegExp('^' + kShaderPath.replace(/\./g, '\\.') + ':(\\d+)(?::(\\d+))?: (error|warning): (.*)$');
// The program's own line about the file as a whole (it cannot be read, a directive is missing).
const fileProblem = new RegExp(
  '^Shader file "' + kShaderPath.replace(/\./g, '\\.') + '"(?: \\(working directory: [^)]*\\))?: (.*)$',
);
let diagnostics = [];

// A mark at LINENUMBER:COLUMN of VIEW's file; SOURCE names who said it (the tooltip shows it).
function diagnosticAt(view, lineNumber, column, severity, message, source = kShaderPath) {
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(lineNumber, 1), doc.lines));
  const from = Math.min(line.from + Math.max(column - 1, 0), line.to);
  return { from, to: line.to > from ? line.to : from, severity, message, source };
}

function showDiagnostics(view) {
  view.dispatch(setDiagnostics(view.state, diagnostics));
}

const loneSurrogateLine = page.loneSurrogateLine;

let running = page.text === undefined ? shipped : page.text;
let linkTimer = 0;

// What the visitor typed stays in this browser, with the address it was typed
// at: a reload, or a tab that hung, loses nothing. The shipped file is kept as
// no text at all. (Only what the visitor does is kept: a text the page put in,
// from an address, is in the address.)
let notKept = false;
// Keeps TEXT under KEY ('shader', or 'file:' and a C++ file's name), unless it
// is SHIPPEDTEXT; NAME is how a note names it. The shader's address is kept beside it.
function keepText(key, name, text, shippedText) {
  const own = text === shippedText ? null : text;
  // This tab's too: a reload of it brings back its own text, whatever another
  // tab typed since. Each is tried, whatever the one before did.
  page.storage.set(key, own === null ? null : JSON.stringify({ text, at: location.hash }), 'session');
  const inBrowser = page.storage.set(key, own);
  if (inBrowser && (key !== 'shader' || page.storage.set('shader-at', own === null ? null : location.hash))) {
    if (notKept) kept.textContent = '';
    notKept = false;
    return;
  }
  notKept = true;
  kept.textContent =
    'This browser would not keep ' +
    name +
    ' (its storage is off, or full): a reload would lose it. Copy the link, or the text, to keep it.';
}
function keep(text) {
  keepText('shader', 'this text', text, shipped);
}

function run(view, text = view.state.doc.toString()) {
  const problem = page.unrunnable(text);
  output.clear();
  diagnostics = [];
  if (problem) {
    // The last program stops too: what the pane shows is this text's.
    page.stop();
    output.add(problem.message, 'err');
    diagnostics.push(diagnosticAt(view, problem.line, 1, 'error', problem.message));
    showDiagnostics(view);
    return true;
  }
  showDiagnostics(view);
  running = text;
  page.start(text);
  showProgram();
  return true;
}

// A run's result is its picture: where the program is out of sight (a phone,
// with Run below it), the page scrolls up to it; Run stays in view beneath.
function showProgram() {
  if (!matchMedia('(max-width: 700px)').matches) return;
  const frame = document.getElementById('frame').getBoundingClientRect();
  if (frame.top < 0 || frame.bottom > window.innerHeight)
    document.getElementById('frame').scrollIntoView({ block: 'start' });
}

// USEREVENT ('input') makes it the visitor's own edit, kept as typing is.
function replaceText(view, text, userEvent) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent });
}

// The address's part that carries SHADERTEXT and the C++ files of CHANGED
// ([name, text] of each that is not the shipped one), as page.fromHash and
// page.filesFromHash read it.
function hashOf(shaderText, changed) {
  return (
    '#shader=' +
    encodeURIComponent(shaderText) +
    changed.map(([name, text]) => '&' + name + '=' + encodeURIComponent(text)).join('')
  );
}

// The link is current as the text changes; one too long for an address says so instead.
function updateLink(view) {
  clearTimeout(linkTimer);
  linkTimer = 0;
  const text = view.state.doc.toString();
  const base = location.href.split('#')[0];
  let address = null;
  if (!loneSurrogateLine(text) && !cxxFiles().some(([, file]) => loneSurrogateLine(file.view.state.doc.toString()))) {
    const changed = cxxFiles()
      .map(([name, file]) => [name, file.view.state.doc.toString(), file.shipped])
      .filter(([, cxxText, shippedText]) => cxxText !== shippedText);
    address = base + hashOf(text, changed);
    if (address.length > kMaxAddress) {
      note.textContent =
        'This text is too long for a link (' +
        address.length.toLocaleString('en') +
        ' characters in the address; browsers take ' +
        kMaxAddress.toLocaleString('en') +
        '): share the file instead.';
      address = null;
    } else {
      note.textContent = '';
    }
  } else {
    note.textContent = 'No link while the text holds a lone surrogate.';
  }
  if (address) link.href = address;
  else link.removeAttribute('href');
}

// An address's text in place of what this browser kept: the kept text comes
// first, so that Ctrl+Z brings it back.
const fromAddress = location.hash.indexOf('#shader=') === 0;
const replaced = fromAddress && !page.restored && page.kept !== null && page.kept !== running ? page.kept : null;

// Tab indents; Escape, then Tab (or Shift+Tab), moves the focus on, however
// long after. CodeMirror's own Escape turns its tab-focus mode on for 2 s;
// this, heard after it, turns it on until another key, at which CodeMirror
// ends it. The focus leaving ends it too. Neither touches the mode Ctrl+M
// turns on until pressed again.
const leaveOnTab = ViewPlugin.define((view) => {
  const listen = (event) => {
    if (event.key === 'Escape') view.setTabFocusMode(Infinity);
  };
  const forget = () => view.setTabFocusMode(-1);
  view.dom.addEventListener('keydown', listen);
  view.dom.addEventListener('focusout', forget);
  return {
    destroy() {
      view.dom.removeEventListener('keydown', listen);
      view.dom.removeEventListener('focusout', forget);
    },
  };
});

// What each editor of the page has: line numbers, undo, marks, highlighting,
// the usual keys, and the name its label gives it.
const editorBasics = (language) => [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightSpecialChars(),
  history(),
  drawSelection(),
  indentOnInput(),
  bracketMatching(),
  highlightActiveLine(),
  lintGutter(),
  StreamLanguage.define(language),
  syntaxHighlighting(codeColours),
  darkTheme,
  // F8 goes to the next mark, Ctrl+Shift+M lists them (the lint panel).
  keymap.of([...defaultKeymap, ...historyKeymap, ...lintKeymap, indentWithTab]),
  EditorView.contentAttributes.of({ 'aria-labelledby': 'shader-label', 'aria-describedby': 'shader-hint' }),
  leaveOnTab,
];

document.getElementById('shader').replaceChildren();
const view = new EditorView({
  parent: document.getElementById('shader'),
  state: EditorState.create({
    doc: replaced === null ? running : replaced,
    extensions: [
      ...editorBasics(shader),
      Prec.highest(keymap.of([{ key: 'Mod-Enter', run: (target) => run(target) }])),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        if (
          update.transactions.some((tr) => ['input', 'delete', 'move', 'undo', 'redo'].some((e) => tr.isUserEvent(e)))
        )
          keep(update.state.doc.toString());
        if (!linkTimer) linkTimer = setTimeout(() => updateLink(update.view), 150);
      }),
    ],
  }),
});
if (replaced !== null) {
  replaceText(view, running);
  kept.textContent = "The link's text replaced what you had typed here before: Ctrl+Z in the editor brings it back.";
} else if (page.restored && page.kept !== shipped) {
  kept.textContent = 'Your text from your last visit, kept by this browser; Reset goes back to the shipped file.';
}
// A text the page did not run as it started (index.html says why): marked at its line.
const startProblem = page.unrunnable(view.state.doc.toString());
if (startProblem) {
  diagnostics.push(diagnosticAt(view, startProblem.line, 1, 'error', startProblem.message));
  showDiagnostics(view);
}

// The C++ files: src/Scene.h and src/Main.cpp edited, the rest of src/ read.
// Each edited file is kept by this tab (sessionStorage: a reload of this tab
// gets its own text back, whatever another tab typed) and by the browser
// (localStorage: the text typed last, for a later visit); an address's text
// comes before the browser's, but not before this tab's own typing at that address.
const cxxStatus = document.getElementById('cxx-status');
const cxxProgress = document.getElementById('cxx-progress');
const cxxLog = document.getElementById('cxx-log');
const label = document.getElementById('shader-label');
const holder = document.getElementById('shader');
const files = new Map([[kShaderPath, { view, shipped, editable: true }]]);
const cxxFiles = () => [...files].filter(([name]) => kEditable.includes(name));
let shown = kShaderPath;

function keptCxx(name) {
  const tab = page.storage.get('file:' + name, 'session');
  if (tab !== null) {
    try {
      const { text, at } = JSON.parse(tab);
      if (at === location.hash || page.filesFromHash(location.hash)[name] === undefined) return text;
    } catch {
      // Not this page's: read as nothing.
    }
  }
  const fromLink = page.filesFromHash(location.hash)[name];
  if (fromLink !== undefined) return fromLink;
  return page.storage.get('file:' + name);
}
function keepCxx(name, text) {
  keepText('file:' + name, name, text, files.get(name).shipped);
}

// Inspect of a C++ edit (index.html's page.inspect hands it here, with its
// STATUS line, the FRAMES the edit has shown, the panel's LOADPANEL, and
// EXPECT(edit), which marks the record it waits for, EXPECTED() the one it
// waits for now). The edit is built again with the recorder (in the
// compiler's Worker, once per edit), and that build runs once, from its start
// to its first frame: it has no Asyncify to wait in, nor the watchdog's calls,
// so only an edit that has shown frames is started so. Once its record is in,
// index.html runs the edit on, as it was.
const kRecordSeconds = 30;
page.inspectEdit = ({ status, frames, loadPanel, expect, expected }) => {
  const program = page.cxxProgram;
  if (frames === 0) {
    status.textContent =
      'Your C++ edit has shown no frame yet: its record runs from the start to the first frame, so it waits' +
      ' until the program shows one. Inspect again then.';
    return;
  }
  let asked = expect(program);
  loadPanel().catch(() => {});
  status.textContent = 'Building your C++ with the recorder…';
  if (!program.recordBuild) {
    const started = performance.now();
    program.recordBuild = builder.build(program.files, {
      traced: true,
      onProgress: ({ step, bytes, totalBytes }) => {
        if (expected() !== asked) return;
        status.textContent =
          step + (totalBytes ? ': ' + (bytes / 1e6).toFixed(1) + ' of ' + (totalBytes / 1e6).toFixed(1) + ' MB' : '…');
      },
    });
    program.recordBuild.then((result) => {
      page.lastRecordBuild = { ms: performance.now() - started, times: result.times };
    });
  }
  program.recordBuild.then((result) => {
    // A build that failed, or that a Run took the place of, is made again next time.
    if (result.failed) program.recordBuild = null;
    if (expected() !== asked) return;
    if (result.failed) {
      expect(null);
      status.textContent = result.failed;
      return;
    }
    page.cxxFrameProgram = { wasm: result.wasm, lines: result.lines };
    if (page.clearOutput) page.clearOutput();
    page.start(page.text, 'edit');
    asked = expect(program);
    status.textContent = 'Recording the set-up and the first frame…';
    setTimeout(() => {
      if (expected() !== asked) return;
      expect(null);
      status.textContent =
        'The program with its recorder handed over no record of its first frame: see the output above.';
      page.cxxFrameProgram = null;
      page.start(page.text);
    }, kRecordSeconds * 1000);
  });
};
const builder = new CxxBuilder(({ step, bytes, totalBytes }) => {
  if (totalBytes) {
    cxxProgress.hidden = false;
    cxxProgress.max = totalBytes;
    cxxProgress.value = bytes;
    cxxStatus.textContent =
      step +
      ': ' +
      (bytes / 1e6).toFixed(1) +
      ' of ' +
      (totalBytes / 1e6).toFixed(1) +
      ' MB' +
      ' (once: the browser keeps it for later visits)';
  } else {
    cxxProgress.hidden = true;
    cxxStatus.textContent = step + '…';
  }
});

// The build's errors, a button each: choosing one opens its file at its line.
// The compiler's log beside them is a Tab stop, so that it scrolls by keyboard.
const cxxErrors = document.createElement('ul');
cxxErrors.id = 'cxx-errors';
cxxErrors.setAttribute('aria-label', "The C++ build's errors");
cxxErrors.hidden = true;
cxxLog.before(cxxErrors);
cxxLog.tabIndex = 0;
cxxLog.setAttribute('aria-label', 'What the C++ compiler said');
function listErrors(found) {
  cxxErrors.hidden = !found.some((d) => d.severity === 'error');
  cxxErrors.replaceChildren(
    ...found
      .filter((d) => d.severity === 'error' && files.has(d.file))
      .map((d) => {
        const item = document.createElement('li');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = d.file + ':' + d.line + ': ' + d.message;
        button.addEventListener('click', () => {
          show(d.file);
          const target = files.get(d.file).view;
          const line = target.state.doc.line(Math.min(Math.max(d.line, 1), target.state.doc.lines));
          const at = Math.min(line.from + Math.max(d.column - 1, 0), line.to);
          target.dispatch({ selection: { anchor: at }, scrollIntoView: true });
          target.focus();
        });
        item.append(button);
        return item;
      }),
  );
}

function cxxDiagnostics(name, found) {
  const target = files.get(name).view;
  target.dispatch(
    setDiagnostics(
      target.state,
      found
        .filter((d) => d.file === name && d.severity !== 'note')
        .map((d) => diagnosticAt(target, d.line, d.column, d.severity, d.message, name)),
    ),
  );
}

// The compiler is tens of megabytes: on a touch screen (a phone's data, most
// likely) or where the browser asks to save data, the page asks before it
// fetches it ahead of a Run. A Run is the visitor's own ask.
let asked = false;
async function warmOrAsk() {
  const careful = matchMedia('(pointer: coarse)').matches || navigator.connection?.saveData === true;
  if (!careful || builder.worker) return builder.warm();
  if (asked) return;
  asked = true;
  let megabytes = '';
  try {
    const manifest = await (await fetch('cxx/manifest.json', { cache: 'no-cache' })).json();
    const bytes = Object.entries(manifest)
      .filter(([name]) => name !== 'frame.pack')
      .reduce((sum, [, file]) => sum + (file.gzipBytes ?? file.bytes), 0);
    megabytes = ' (about ' + Math.round(bytes / 1e6) + ' MB, once: the browser keeps it)';
  } catch {
    // Said without its size.
  }
  if (builder.worker) return;
  const fetchIt = document.createElement('button');
  fetchIt.type = 'button';
  fetchIt.id = 'fetch-compiler';
  fetchIt.textContent = 'Fetch the compiler now';
  fetchIt.addEventListener('click', () => {
    cxxStatus.textContent = '';
    builder.warm();
  });
  cxxStatus.replaceChildren(
    'Your browser builds C++ with a compiler it fetches' + megabytes + '. ',
    fetchIt,
    ' Or press Run when you are ready.',
  );
}

// Builds the C++ files as they stand and runs the program; the shipped C++ when
// none is edited (nothing to fetch). Until a build succeeds, the last good program runs on.
let building = 0;
async function runCxx() {
  const edited = Object.fromEntries(cxxFiles().map(([name, file]) => [name, file.view.state.doc.toString()]));
  const shader = view.state.doc.toString();
  const lone = Object.entries(edited).find(([, text]) => loneSurrogateLine(text));
  if (lone) {
    cxxStatus.textContent =
      lone[0] +
      ': line ' +
      loneSurrogateLine(lone[1]) +
      ' holds a lone UTF-16 surrogate, which no' +
      ' file can hold: delete it and Run again.';
    return true;
  }
  cxxLog.textContent = '';
  if (cxxFiles().every(([name, file]) => edited[name] === file.shipped)) {
    page.cxxProgram = null;
    for (const [name] of cxxFiles()) cxxDiagnostics(name, []);
    listErrors([]);
    cxxStatus.textContent = 'The shipped C++ runs.';
    cxxProgress.hidden = true;
    run(view, shader);
    return true;
  }
  const mine = ++building;
  const started = performance.now();
  const changed = cxxFiles()
    .filter(([name, file]) => edited[name] !== file.shipped)
    .map(([name]) => name);
  const result = await builder.build(edited, { changed });
  if (mine !== building || result.superseded) return true;
  cxxProgress.hidden = true;
  for (const [name] of cxxFiles()) cxxDiagnostics(name, result.diagnostics);
  listErrors(result.diagnostics);
  cxxLog.textContent = result.log;
  // What the compiler's cache had to say (a damaged copy fetched again), after the build's own words.
  const notes = result.notes?.length ? ' ' + result.notes.join(' ') : '';
  if (result.failed) {
    cxxStatus.textContent =
      result.failed +
      (page.cxxProgram ? ' The last program that built runs on.' : ' The shipped' + ' program runs on.') +
      notes;
    page.say(result.failed);
    return true;
  }
  page.cxxProgram = { wasm: result.wasm, files: edited };
  // Unproven until it shows its first frames (index.html clears it then): a
  // program that stalls the tab is not built and run again by the reload that recovers it.
  page.setUnproven(JSON.stringify(edited), 'unproven-cxx');
  page.lastBuild = { ms: performance.now() - started, times: result.times };
  cxxStatus.textContent = 'Built in ' + (page.lastBuild.ms / 1000).toFixed(1) + ' s; running it.' + notes;
  run(view, shader);
  return true;
}

function fileFor(name) {
  let file = files.get(name);
  if (!file) {
    // A file of src/ to read, or an edited one for the first time.
    const editable = kEditable.includes(name);
    const shippedText = sources[name];
    const start = editable ? keptCxx(name) : null;
    // A link's text in place of what this browser kept: the kept text comes
    // first, so that Ctrl+Z brings it back (and "Your text from before" does).
    const browserKept = editable ? page.storage.get('file:' + name) : null;
    const before =
      start !== null &&
      start === page.filesFromHash(location.hash)[name] &&
      browserKept !== null &&
      browserKept !== start
        ? browserKept
        : null;
    const cxxView = new EditorView({
      state: EditorState.create({
        doc: before ?? (start === null ? shippedText : start),
        extensions: [
          ...editorBasics(cpp),
          EditorState.readOnly.of(!editable),
          Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => (editable ? (runCxx(), true) : false) }])),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            if (
              update.transactions.some((tr) =>
                ['input', 'delete', 'move', 'undo', 'redo'].some((e) => tr.isUserEvent(e)),
              )
            ) {
              keepCxx(name, update.state.doc.toString());
              // The toolchain is fetched on the first C++ edit, ahead of the Run
              // (on a touch screen, or to save data, once the visitor says so).
              warmOrAsk();
            }
            if (!linkTimer) linkTimer = setTimeout(() => updateLink(view), 150);
          }),
        ],
      }),
    });
    file = { view: cxxView, shipped: shippedText, editable };
    files.set(name, file);
    if (before !== null) {
      replaceText(cxxView, start);
      offerBefore(name, before);
    }
  }
  return file;
}
// The note of a link's C++ that replaced the visitor's own, with a way back to theirs.
function offerBefore(name, before) {
  const back = document.createElement('button');
  back.type = 'button';
  back.textContent = 'Your text from before';
  back.addEventListener('click', () => {
    const file = files.get(name);
    replaceText(file.view, before, 'input');
    show(name);
    file.view.focus();
    kept.textContent = 'Your ' + name + " from before is back; Ctrl+Z in it brings the link's again.";
  });
  kept.append(
    (kept.textContent ? ' ' : '') +
      "The link's " +
      name +
      ' replaced what you had typed in it before: Ctrl+Z in it, or ',
    back,
    ', brings that back.',
  );
}
function show(name) {
  const file = fileFor(name);
  shown = name;
  // This tab's reload comes back to the file it was in.
  page.storage.set('shown', name === kShaderPath ? null : name, 'session');
  holder.replaceChildren(file.view.dom);
  label.textContent = name + (file.editable ? '' : ' (read only)');
  for (const button of document.querySelectorAll('#files button'))
    button.setAttribute('aria-pressed', String(button.dataset.file === name));
  document.getElementById('reset').disabled = !file.editable;
  file.view.requestMeasure();
}
for (const button of document.querySelectorAll('#files button'))
  button.addEventListener('click', () => show(button.dataset.file));

// The README's first changes (web/examples.mjs), each a link that opens its
// edit, as any link does, and shows the first file it edits.
const exampleList = document.getElementById('example-list');
for (const example of examples) {
  const item = document.createElement('li');
  const anchor = document.createElement('a');
  const edited = Object.keys(example.files);
  anchor.href = hashOf(
    example.files[kShaderPath] ?? shipped,
    kEditable.filter((name) => edited.includes(name)).map((name) => [name, example.files[name]]),
  );
  anchor.textContent = example.title;
  anchor.addEventListener('click', () => setTimeout(() => show(edited[0])));
  item.append(anchor, ': ' + example.shows);
  exampleList.append(item);
}
document.getElementById('examples').hidden = examples.length === 0;
const reading = document.getElementById('read-file');
for (const name of Object.keys(sources)
  .filter((n) => !kEditable.includes(n))
  .sort())
  reading.add(new Option(name, name));
reading.addEventListener('change', () => {
  if (reading.value) show(reading.value);
});
for (const name of kEditable) fileFor(name);
const wasShown = page.storage.get('shown', 'session');
show(wasShown !== null && Object.hasOwn(sources, wasShown) ? wasShown : kShaderPath);
// C++ this browser kept (not the address's): said, as the shader's is.
const restoredCxx = cxxFiles()
  .filter(
    ([name, file]) =>
      file.view.state.doc.toString() !== file.shipped && page.filesFromHash(location.hash)[name] === undefined,
  )
  .map(([name]) => name);
if (restoredCxx.length) {
  kept.textContent =
    (kept.textContent ? kept.textContent + ' ' : '') +
    'Your ' +
    restoredCxx.join(' and ') +
    ' from before, kept by this browser; Reset in ' +
    (restoredCxx.length === 1 ? 'it' : 'each') +
    ' goes back to the shipped file.';
}
// A part of the address that could not be read is said, as it is on Back and Forward.
const undecodedAtStart = page.undecodedWords(location.hash);
if (undecodedAtStart) kept.textContent = (kept.textContent + ' ' + undecodedAtStart).trim();
// C++ a link brought runs at once: said, with where it runs.
function linkedCxxWords(hash) {
  const linked = page.filesFromHash(hash);
  const names = kEditable.filter((name) => linked[name] !== undefined && linked[name] !== fileFor(name).shipped);
  if (!names.length) return '';
  return (
    'The C++ of ' +
    names.join(' and ') +
    ' came with the link: it runs in a frame of its own, which reaches nothing of this page (your texts, this' +
    ' page).'
  );
}
const linkedAtStart = linkedCxxWords(location.hash);
if (linkedAtStart) kept.append((kept.textContent ? ' ' : '') + linkedAtStart);
// Edited C++ files of a reload or a link are built at once (the toolchain comes
// with them), unless they are what last ran and never got past its first frames.
updateLink(view);
const startCxx = JSON.stringify(
  Object.fromEntries(cxxFiles().map(([name, file]) => [name, file.view.state.doc.toString()])),
);
if (cxxFiles().some(([, file]) => file.view.state.doc.toString() !== file.shipped)) {
  if ([page.storage.get('unproven-cxx', 'session'), page.storage.get('unproven-cxx')].includes(startCxx)) {
    cxxStatus.textContent =
      'Not run: the last time this C++ ran, it did not get past its first frames (the tab hung, or it was' +
      ' stopped), so it likely never ends. Fix it and press Run, or press Reset for the shipped file.';
  } else {
    runCxx();
  }
}

document.getElementById('run').addEventListener('click', () => (shown === kShaderPath ? run(view) : runCxx()));
document.getElementById('reset').addEventListener('click', () => {
  const file = files.get(shown);
  replaceText(file.view, file.shipped);
  kept.textContent = '';
  if (shown !== kShaderPath) {
    keepCxx(shown, file.shipped);
    runCxx();
    return;
  }
  keep(shipped);
  run(view);
});
// Back, Forward, or a link pasted into the address: the address's text runs (the
// shipped file for an address without one), and is an undoable edit.
// What the visitor typed there stays in each file's undo, and a note says so:
// typed is a text other than the one the address (or the shipped file) gave.
const addressed = new Map(
  [...files].map(([name, file]) => [
    name,
    (name === kShaderPath ? page.fromHash(location.hash) : page.filesFromHash(location.hash)[name]) ?? file.shipped,
  ]),
);
window.addEventListener('hashchange', () => {
  // The address's text now: a note about a kept one no longer holds.
  kept.textContent = '';
  const text = page.fromHash(location.hash);
  const wanted = text === null ? shipped : text;
  const typedOver = [];
  if (wanted !== view.state.doc.toString()) {
    if (view.state.doc.toString() !== addressed.get(kShaderPath)) typedOver.push(kShaderPath);
    replaceText(view, wanted);
  }
  addressed.set(kShaderPath, wanted);
  const linked = page.filesFromHash(location.hash);
  let cxxChanged = false;
  for (const name of kEditable) {
    const current = fileFor(name);
    const cxxWanted = linked[name] === undefined ? current.shipped : linked[name];
    if (cxxWanted !== current.view.state.doc.toString()) {
      if (current.view.state.doc.toString() !== addressed.get(name)) typedOver.push(name);
      replaceText(current.view, cxxWanted);
      cxxChanged = true;
    }
    addressed.set(name, cxxWanted);
  }
  if (typedOver.length) {
    kept.textContent =
      'The address (Back, Forward or a link) replaced the text of ' +
      typedOver.join(' and ') +
      ': Ctrl+Z in ' +
      (typedOver.length === 1 ? 'that file' : 'each file') +
      ' brings it back.';
  }
  const undecoded = page.undecodedWords(location.hash);
  if (undecoded) kept.textContent = (kept.textContent + ' ' + undecoded).trim();
  const linkedNow = linkedCxxWords(location.hash);
  if (linkedNow) kept.append((kept.textContent ? ' ' : '') + linkedNow);
  if (cxxChanged) runCxx();
  else if (wanted !== running || text === null) run(view, wanted);
});

// What the program writes, and the page's own reasons, from here on (and what
// came before this loaded). The loading line goes with the first of them.
let loading = page.pending.length === 0;
page.sink = (kind, text) => {
  if (loading) {
    output.clear();
    loading = false;
  }
  if (kind === 'shown') return;
  output.add(text, kind === 'out' ? '' : 'err');
  if (kind !== 'err') return;
  let match = fileLine.exec(text);
  if (match) {
    diagnostics.push(diagnosticAt(view, Number(match[1]), Number(match[2] || 1), match[3], match[4]));
    showDiagnostics(view);
  } else if ((match = fileProblem.exec(text))) {
    diagnostics.push(diagnosticAt(view, 1, 1, 'error', match[1]));
    showDiagnostics(view);
  }
};
if (!loading) output.clear();
// A new start of the same text (the Frame panel's, in the recorder's build)
// shows that run's lines alone, as Run does.
page.clearOutput = () => output.clear();
for (const [kind, text] of page.pending.splice(0)) page.sink(kind, text);

// The Frame panel's way from a uniform to the line of the shader that declares
// it, in any form GLSL allows: a layout, a precision, several names at once
// ("layout(location = 0) uniform highp vec4 u_Tint, u_Color;").
page.revealUniform = (name) => {
  const declaration = new RegExp(
    '^\\s*(layout\\s*\\([^)]*\\)\\s*)?uniform\\s+((lowp|mediump|highp)\\s+)?\\w+\\s+' +
      '([\\w\\s\\[\\]]+,\\s*)*' +
      name.replace(/\W/g, '') +
      '\\b',
  );
  const doc = view.state.doc;
  for (let number = 1; number <= doc.lines; ++number) {
    const line = doc.line(number);
    if (!declaration.test(line.text)) continue;
    view.dispatch({ selection: { anchor: line.from, head: line.to }, scrollIntoView: true });
    view.focus();
    return true;
  }
  return false;
};

// For the page's tests: what the editor holds and marks.
page.editor = {
  view,
  files,
  show,
  text: () => view.state.doc.toString(),
  // The marks of the file the editor shows.
  diagnostics: () => {
    const marks = [];
    const { state } = files.get(shown).view;
    forEachDiagnostic(state, (d, from) =>
      marks.push({
        line: state.doc.lineAt(from).number,
        severity: d.severity,
        message: d.message,
        source: d.source,
      }),
    );
    return marks;
  },
};
