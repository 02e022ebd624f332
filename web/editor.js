// The page's shader editor (bundled by esbuild into editor.js, see
// scripts/web.sh): CodeMirror with GLSL highlighting and line numbers, the
// program's "FILE:LINE[:COLUMN]: error: ..." lines as marks at the editor's
// lines, Run (the button or Ctrl+Enter) in a new program frame, Reset, a link
// that carries the text, the text kept by the browser across a reload, and the
// output pane. The program already runs: the page's inline script started it
// (index.html); this takes over its output.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, indentOnInput, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { shader } from '@codemirror/legacy-modes/mode/clike';
import { forEachDiagnostic, lintGutter, setDiagnostics } from '@codemirror/lint';
import { EditorState, Prec } from '@codemirror/state';
import {
  drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers,
} from '@codemirror/view';
import shipped from '../res/shaders/Basic.shader';
import { codeColours, darkTheme } from './code-style.js';
import { OutputPane } from './output.js';

const page = window.quilvanePage;
const kShaderPath = 'res/shaders/Basic.shader';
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
const fileProblem = new RegExp('^Shader file "' + kShaderPath.replace(/\./g, '\\.') +
                               '"(?: \\(working directory: [^)]*\\))?: (.*)$');
let diagnostics = [];

function diagnosticAt(view, lineNumber, column, severity, message) {
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(lineNumber, 1), doc.lines));
  const from = Math.min(line.from + Math.max(column - 1, 0), line.to);
  return { from, to: line.to > from ? line.to : from, severity, message, source: kShaderPath };
}

function showDiagnostics(view) {
  view.dispatch(setDiagnostics(view.state, diagnostics));
}

// A lone UTF-16 surrogate (typed or pasted) has no UTF-8 form: no file, and no
// link, can hold it. Its line, or 0.
function loneSurrogateLine(text) {
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.exec(text);
  return lone ? text.slice(0, lone.index).split('\n').length : 0;
}

let running = page.text === undefined ? shipped : page.text;
let linkTimer = 0;

// What the visitor typed stays in this browser, with the address it was typed
// at: a reload, or a tab that hung, loses nothing. The shipped file is kept as
// no text at all. (Only what the visitor does is kept: a text the page put in,
// from an address, is in the address.)
let notKept = false;
function keep(text) {
  if (page.storage.set('shader', text === shipped ? null : text) &&
      page.storage.set('shader-at', text === shipped ? null : location.hash)) {
    if (notKept)
      kept.textContent = '';
    notKept = false;
    return;
  }
  notKept = true;
  kept.textContent = 'This browser would not keep this text (its storage is off, or full): a reload would lose' +
                     ' it. Copy the link, or the text, to keep it.';
}

function run(view, text = view.state.doc.toString()) {
  const lone = loneSurrogateLine(text);
  output.clear();
  diagnostics = [];
  if (lone) {
    // The last program stops too: what the pane shows is this text's.
    page.stop();
    const message = 'Line ' + lone + ' holds a lone UTF-16 surrogate (half of a character, as some pastes leave' +
                    ' it), which no file can hold: delete it and Run again';
    output.add(message, 'err');
    diagnostics.push(diagnosticAt(view, lone, 1, 'error', message));
    showDiagnostics(view);
    return true;
  }
  showDiagnostics(view);
  running = text;
  page.start(text);
  return true;
}

function replaceText(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

// The link is current as the text changes; one too long for an address says so instead.
function updateLink(view) {
  clearTimeout(linkTimer);
  linkTimer = 0;
  const text = view.state.doc.toString();
  const base = location.href.split('#')[0];
  let address = null;
  if (!loneSurrogateLine(text)) {
    address = base + '#shader=' + encodeURIComponent(text);
    if (address.length > kMaxAddress) {
      note.textContent = 'This text is too long for a link (' + address.length.toLocaleString('en') +
                         ' characters in the address; browsers take ' + kMaxAddress.toLocaleString('en') +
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

document.getElementById('shader').replaceChildren();
const view = new EditorView({
  parent: document.getElementById('shader'),
  state: EditorState.create({
    doc: replaced === null ? running : replaced,
    extensions: [
      lineNumbers(), highlightActiveLineGutter(), highlightSpecialChars(), history(), drawSelection(),
      indentOnInput(), bracketMatching(), highlightActiveLine(), lintGutter(),
      StreamLanguage.define(shader), syntaxHighlighting(codeColours), darkTheme,
      Prec.highest(keymap.of([{ key: 'Mod-Enter', run: (target) => run(target) }])),
      keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab]),
      EditorView.contentAttributes.of({ 'aria-labelledby': 'shader-label' }),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged)
          return;
        if (update.transactions.some((tr) => ['input', 'delete', 'move', 'undo', 'redo'].some((e) => tr.isUserEvent(e))))
          keep(update.state.doc.toString());
        if (!linkTimer)
          linkTimer = setTimeout(() => updateLink(update.view), 150);
      }),
    ],
  }),
});
if (replaced !== null) {
  replaceText(view, running);
  kept.textContent = 'The link\'s text replaced what you had typed here before: Ctrl+Z in the editor brings it back.';
} else if (page.restored && page.kept !== shipped) {
  kept.textContent = 'Your text from your last visit, kept by this browser; Reset goes back to the shipped file.';
}
updateLink(view);

document.getElementById('run').addEventListener('click', () => run(view));
document.getElementById('reset').addEventListener('click', () => {
  replaceText(view, shipped);
  keep(shipped);
  kept.textContent = '';
  run(view);
});
// Back, Forward, or a link pasted into the address: the address's text runs (the
// shipped file for an address without one), and is an undoable edit.
window.addEventListener('hashchange', () => {
  const text = page.fromHash(location.hash);
  const wanted = text === null ? shipped : text;
  if (wanted !== view.state.doc.toString())
    replaceText(view, wanted);
  if (wanted !== running || text === null)
    run(view, wanted);
});

// What the program writes, and the page's own reasons, from here on (and what
// came before this loaded). The loading line goes with the first of them.
let loading = page.pending.length === 0;
page.sink = (kind, text) => {
  if (loading) {
    output.clear();
    loading = false;
  }
  if (kind === 'shown')
    return;
  output.add(text, kind === 'out' ? '' : 'err');
  if (kind !== 'err')
    return;
  let match = fileLine.exec(text);
  if (match) {
    diagnostics.push(diagnosticAt(view, Number(match[1]), Number(match[2] || 1), match[3], match[4]));
    showDiagnostics(view);
  } else if ((match = fileProblem.exec(text))) {
    diagnostics.push(diagnosticAt(view, 1, 1, 'error', match[1]));
    showDiagnostics(view);
  }
};
if (!loading)
  output.clear();
// A new start of the same text (the Frame panel's, in the recorder's build)
// shows that run's lines alone, as Run does.
page.clearOutput = () => output.clear();
for (const [kind, text] of page.pending.splice(0))
  page.sink(kind, text);

// The Frame panel's way from a uniform to the line of the shader that declares
// it, in any form GLSL allows: a layout, a precision, several names at once
// ("layout(location = 0) uniform highp vec4 u_Tint, u_Color;").
page.revealUniform = (name) => {
  const declaration = new RegExp('^\\s*(layout\\s*\\([^)]*\\)\\s*)?uniform\\s+((lowp|mediump|highp)\\s+)?\\w+\\s+' +
    '([\\w\\s\\[\\]]+,\\s*)*' + name.replace(/\W/g, '') + '\\b');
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
  text: () => view.state.doc.toString(),
  diagnostics: () => {
    const marks = [];
    forEachDiagnostic(view.state, (d, from) => marks.push({
      line: view.state.doc.lineAt(from).number, severity: d.severity, message: d.message,
    }));
    return marks;
  },
};
