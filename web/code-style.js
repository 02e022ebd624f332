// How the page's two editors look: the shader editor (editor.js) and the
// Frame panel's source viewer (frame.js). Each bundle takes its own copy.
import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

export const darkTheme = EditorView.theme(
  {
    '&': { color: '#d4d4d4', backgroundColor: '#111', fontSize: '13px' },
    '.cm-content': { fontFamily: 'monospace', caretColor: '#fff' },
    // CodeMirror's own focus outline would be clipped by the editor's holder (and
    // covered by the gutters): the holder draws the ring instead (index.html).
    '&.cm-focused': { outline: 'none' },
    '.cm-cursor': { borderLeftColor: '#fff' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: '#264f78' },
    '.cm-gutters': { backgroundColor: '#181818', color: '#858585', border: 'none' },
    '.cm-activeLine, .cm-activeLineGutter': { backgroundColor: '#ffffff0d' },
    // The gutter's grey would be under 4.5:1 on the active line's lighter ground.
    '.cm-activeLineGutter': { color: '#c6c6c6' },
    '.cm-tooltip': { backgroundColor: '#252526', color: '#d4d4d4', border: '1px solid #454545' },
  },
  { dark: true },
);

export const codeColours = HighlightStyle.define([
  { tag: tags.keyword, color: '#569cd6' },
  { tag: [tags.typeName, tags.standard(tags.name)], color: '#4ec9b0' },
  { tag: tags.meta, color: '#c586c0' },
  { tag: tags.comment, color: '#6a9955' },
  { tag: [tags.number, tags.bool, tags.atom], color: '#b5cea8' },
  { tag: tags.string, color: '#ce9178' },
  { tag: tags.operator, color: '#d4d4d4' },
  { tag: tags.variableName, color: '#9cdcfe' },
]);
