// The page's Frame panel (bundled by esbuild into frame.js, which the page
// loads when the visitor first asks for a frame): the record of one frame of
// the running program, drawn by the frame view the desktop report uses, and
// the C++ line of each row in a read-only editor over the program's src/
// (bundled in, from the build's sources.js).
import { StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { cpp } from '@codemirror/legacy-modes/mode/clike';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, highlightActiveLine, highlightActiveLineGutter, lineNumbers } from '@codemirror/view';
import sources from 'quilvane-sources';
import { codeColours, darkTheme } from './code-style.js';
import { placeText, wrapperPlace } from './frame-record.js';
import style from './frame-view.css';
import { showRecord } from './frame-view.js';

// The viewer marks the row's line more plainly than the editor its cursor's,
// its number light enough to read on the mark.
const viewerTheme = EditorView.theme(
  {
    '&': { fontSize: '12px', height: '100%' },
    '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: '#264f7866' },
    '.cm-activeLineGutter': { color: '#d4d4d4' },
  },
  { dark: true },
);

let source = null;
// The sources the record's lines are of: the page's, with a visitor's edited files in their place.
let shown = sources;

// The source viewer, at `place` ({file, line}); its label says which.
function showSource(holder, label, place) {
  const text = shown[place.file];
  label.textContent = text === undefined ? `${placeText(place)} (not among the page's sources)` : placeText(place);
  if (text === undefined) return;
  if (!source || source.file !== place.file || source.text !== text) {
    holder.replaceChildren();
    source = {
      file: place.file,
      text,
      view: new EditorView({
        parent: holder,
        state: EditorState.create({
          doc: text,
          extensions: [
            lineNumbers(),
            highlightActiveLineGutter(),
            highlightActiveLine(),
            StreamLanguage.define(cpp),
            syntaxHighlighting(codeColours),
            darkTheme,
            viewerTheme,
            // Not editable, so not announced as a text box; still a Tab stop, so
            // that its scroller can be read by keyboard.
            EditorState.readOnly.of(true),
            EditorView.editable.of(false),
            EditorView.contentAttributes.of({
              'aria-labelledby': label.id,
              'aria-readonly': 'true',
              tabindex: '0',
            }),
          ],
        }),
      }),
    };
  }
  const view = source.view;
  const line = view.state.doc.line(Math.min(Math.max(place.line, 1), view.state.doc.lines));
  view.dispatch({
    selection: EditorSelection.cursor(line.from),
    effects: EditorView.scrollIntoView(line.from, { y: 'center' }),
  });
}

// Draws `record` in the panel's `holder`; each chosen row shows its call's line
// (the wrapper's) in the viewer, with buttons to the lines that called into it.
// EDITED: { 'src/Main.cpp': text, ... }, the files a visitor's record was built from.
export function showFrame(
  record,
  { holder, sourcePane, sourceHolder, sourceLabel, chain, revealUniform, sources: edited },
) {
  shown = { ...sources, ...edited };
  const document = holder.ownerDocument;
  if (!document.getElementById('frame-view-style')) {
    const sheet = document.createElement('style');
    sheet.id = 'frame-view-style';
    sheet.textContent = style;
    document.head.append(sheet);
  }
  showRecord(holder, record, {
    sidePane: sourcePane,
    onRow: (row) => {
      const document = chain.ownerDocument;
      if (!wrapperPlace(row)) {
        chain.replaceChildren();
        return;
      }
      showSource(sourceHolder, sourceLabel, wrapperPlace(row));
      const places = row.stack.slice().reverse();
      chain.replaceChildren(
        ...places.map((place, index) => {
          const button = document.createElement('button');
          button.type = 'button';
          button.textContent = (index === 0 ? 'the call, ' : 'called from ') + placeText(place);
          button.addEventListener('click', () => showSource(sourceHolder, sourceLabel, place));
          return button;
        }),
      );
    },
    onUniform: revealUniform,
  });
}
