// The studio's code editor, bundled with what it needs into the page's
// studio_editor.js: one editor for the song's files, each file keeping its
// own text, cursor and undo history while another is open, with TOML
// colouring and the compiler's messages under the lines they are about.
// Also the zip of the edited folder, from the same bundle.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, bracketMatching, syntaxHighlighting } from '@codemirror/language';
import { toml } from '@codemirror/legacy-modes/mode/toml';
import { EditorState, RangeSet, StateEffect, StateField } from '@codemirror/state';
import {
  Decoration,
  EditorView,
  GutterMarker,
  WidgetType,
  drawSelection,
  gutterLineClass,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { strToU8, zipSync } from 'fflate';

// The page's dusk colours; every one reads at 4.5:1 or more on the editor's background.
const colours = HighlightStyle.define([
  { tag: tags.comment, color: '#a99fc9', fontStyle: 'italic' },
  { tag: tags.propertyName, color: '#ffc58a' },
  { tag: tags.string, color: '#9be3b7' },
  { tag: tags.number, color: '#8fd0ff' },
  { tag: tags.atom, color: '#ff9ec4' },
  { tag: tags.bracket, color: '#d9d2f5' },
]);

const theme = EditorView.theme(
  {
    '&': { color: '#f1ecff', backgroundColor: '#0d0a22', height: '100%' },
    '.cm-scroller': { fontFamily: 'ui-monospace, "SF Mono", "DejaVu Sans Mono", monospace', lineHeight: '1.5' },
    '.cm-content': { caretColor: '#ffb066' },
    '.cm-cursor': { borderLeftColor: '#ffb066', borderLeftWidth: '2px' },
    '&.cm-focused': { outline: '3px solid rgba(255, 208, 154, 0.7)', outlineOffset: '-3px' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': {
      backgroundColor: 'rgba(123, 92, 255, 0.45)',
    },
    '.cm-gutters': { backgroundColor: '#0d0a22', color: '#a99fc9', border: 'none' },
    '.cm-activeLine': { backgroundColor: 'rgba(255, 255, 255, 0.05)' },
    '.cm-activeLineGutter': { backgroundColor: 'rgba(255, 255, 255, 0.08)', color: '#f1ecff' },
    '.cm-error-line': { backgroundColor: 'rgba(232, 93, 140, 0.2)' },
    '.cm-error-gutter': { backgroundColor: '#b3264f', color: '#ffffff' },
    '.cm-error-message': {
      padding: '2px 10px 4px',
      color: '#ffd6e3',
      backgroundColor: '#3d1028',
      borderLeft: '3px solid #e85d8c',
      fontFamily: 'system-ui, sans-serif',
      fontSize: '0.85em',
      whiteSpace: 'pre-wrap',
    },
  },
  { dark: true },
);

class ErrorMessage extends WidgetType {
  constructor(message) {
    super();
    this.message = message;
  }
  eq(other) {
    return other.message === this.message;
  }
  toDOM() {
    const element = document.createElement('div');
    element.className = 'cm-error-message';
    element.setAttribute('role', 'alert');
    element.textContent = this.message;
    return element;
  }
}

const errorGutter = new (class extends GutterMarker {
  elementClass = 'cm-error-gutter';
})();

// The compiler's messages for the open file: [{line, message}], lines from 1.
const setErrors = StateEffect.define();

function marksOf(doc, errors) {
  const lines = new Map();
  for (const { line, message } of errors) {
    // A message about a line the edit has since removed stays on the last one.
    const number = Math.min(doc.lines, Math.max(1, line));
    lines.set(number, lines.has(number) ? `${lines.get(number)}\n${message}` : message);
  }
  const decorations = [];
  const gutter = [];
  for (const [number, message] of [...lines].sort(([a], [b]) => a - b)) {
    const line = doc.line(number);
    decorations.push(Decoration.line({ class: 'cm-error-line' }).range(line.from));
    decorations.push(Decoration.widget({ widget: new ErrorMessage(message), block: true, side: 1 }).range(line.to));
    gutter.push(errorGutter.range(line.from));
  }
  return { decorations: Decoration.set(decorations, true), gutter: RangeSet.of(gutter, true) };
}

const errorMarks = StateField.define({
  create: () => ({ decorations: Decoration.none, gutter: RangeSet.empty }),
  update(marks, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(setErrors)) return marksOf(transaction.state.doc, effect.value);
    if (!transaction.docChanged) return marks;
    // Until the next compile the marks move with the text they are on.
    return {
      decorations: marks.decorations.map(transaction.changes),
      gutter: marks.gutter.map(transaction.changes),
    };
  },
  provide: (field) => [
    EditorView.decorations.from(field, (marks) => marks.decorations),
    gutterLineClass.from(field, (marks) => marks.gutter),
  ],
});

export class SongEditor {
  // `onEdit(path, text)` after every change the listener makes to a file.
  constructor(parent, { onEdit, label }) {
    this.onEdit = onEdit;
    this.states = new Map();
    this.errors = [];
    this.path = null;
    this.view = new EditorView({
      parent,
      dispatchTransactions: (transactions) => this.apply(transactions),
    });
    this.view.contentDOM.setAttribute('aria-label', label);
  }

  apply(transactions) {
    this.view.update(transactions);
    if (transactions.some((transaction) => transaction.docChanged)) {
      this.onEdit(this.path, this.view.state.doc.toString());
    }
  }

  stateOf(text) {
    return EditorState.create({
      doc: text,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        history(),
        drawSelection(),
        bracketMatching(),
        highlightActiveLine(),
        // A phone's narrow editor shows each line whole rather than scrolling sideways.
        EditorView.lineWrapping,
        StreamLanguage.define(toml),
        syntaxHighlighting(colours),
        theme,
        errorMarks,
        // Tab is left to the browser, so that the keyboard can leave the editor.
        keymap.of([...defaultKeymap, ...historyKeymap]),
      ],
    });
  }

  // Shows the file, as it was last left if it was open before.
  open(path, text) {
    if (this.path !== null) this.states.set(this.path, this.view.state);
    this.path = path;
    const state = this.states.get(path) ?? this.stateOf(text);
    this.view.setState(state);
    this.showErrors();
  }

  // Puts a file's text back (the original's), forgetting its edits' history.
  replace(path, text) {
    this.states.delete(path);
    if (path === this.path) {
      this.view.setState(this.stateOf(text));
      this.showErrors();
    }
  }

  // The compiler's messages for the whole folder: [{file, line, message}].
  showDiagnostics(diagnostics) {
    this.errors = diagnostics;
    this.showErrors();
  }

  showErrors() {
    const mine = this.errors.filter(({ file }) => file === this.path);
    this.view.dispatch({ effects: setErrors.of(mine) });
  }

  goToLine(number) {
    const { doc } = this.view.state;
    const line = doc.line(Math.min(doc.lines, Math.max(1, number)));
    this.view.dispatch({
      selection: { anchor: line.from },
      effects: EditorView.scrollIntoView(line.from, { y: 'center' }),
    });
    this.view.focus();
  }
}

// The folder as a zip, its files at the top as a song folder holds them.
export function zipSong(files) {
  const entries = {};
  for (const [path, text] of Object.entries(files)) entries[path] = strToU8(text);
  return zipSync(entries, { level: 6 });
}
