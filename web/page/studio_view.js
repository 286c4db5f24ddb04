// The studio: the song's files in a code editor, compiled and played by a
// StudioSession as they are edited; the compiler's errors at their lines;
// the sections to play from and loop; the edits kept in the browser, with
// the way back to the original; and the edited song to take away, as its
// source folder zipped and as music.wav.
import { EditStore } from './edit_store.js';
import { EditedSong } from './edited_song.js';
import { FileList } from './file_list.js';
import { SongEditor, zipSong } from './studio_editor.js';
import { StudioSession } from './studio_session.js';
import { StudioTimeline } from './studio_timeline.js';
import { formatTime } from './timeline.js';
import { isTyping } from './views.js';

const element = (id) => document.getElementById(id);
// A song that did not compile when the studio opened is tried again this
// long after the edits stop, as the session does with every later edit.
const REOPEN_DELAY_MS = 150;
// Long enough for the browser to have taken a saved file's bytes.
const SAVED_URL_LIFETIME_MS = 60000;

export class StudioView {
  static async start() {
    const response = await fetch('song-files.json');
    if (!response.ok) throw new Error(`song-files.json: ${response.status} ${response.statusText}`);
    const original = await response.json();
    const store = await EditStore.open(original);
    let edits = {};
    try {
      edits = (await store?.load()) ?? {};
    } catch (failure) {
      console.warn(`The studio's edits could not be read: ${failure?.message ?? failure}`);
    }
    return new StudioView(new EditedSong(original, edits, store));
  }

  constructor(song) {
    this.root = element('studio');
    this.song = song;
    this.session = null;
    this.opening = false;
    this.reopenTimer = 0;
    this.diagnostics = [];
    this.state = 'stopped'; // or 'playing', 'paused'
    this.position = 0;
    this.waitingForSound = false;
    this.files = new FileList(element('studio-files'), song.paths, (path) => this.openFile(path));
    this.editor = new SongEditor(element('studio-editor'), {
      onEdit: (path, text) => this.edited(path, text),
      label: 'The open file',
    });
    this.timeline = new StudioTimeline(
      {
        sections: element('studio-sections'),
        playhead: element('studio-playhead'),
        loop: element('studio-loop'),
        loopLabel: element('studio-loop-label'),
      },
      { playFrom: (position) => this.play(position), loopChanged: () => this.loopChanged() },
    );
    element('studio-song').textContent = element('song-title').textContent;
    this.listen();
    this.showKept(song.editedPaths.length);
    this.openFile(song.paths[0]);
    this.showMarks();
    this.openSession();
  }

  listen() {
    element('studio-play').addEventListener('click', () => this.toggle());
    element('studio-zip').addEventListener('click', () => this.saveSource());
    element('studio-wave').addEventListener('click', () => this.saveWave());
    element('studio-original').addEventListener('click', () => this.backToOriginal());
    element('studio-zip').disabled = false;
    document.addEventListener('keydown', (event) => this.keyDown(event));
    this.song.addEventListener('kept', ({ detail }) => this.showKept(detail));
    this.song.addEventListener('failed', ({ detail }) =>
      this.showStatus(`The edits could not be kept in this browser: ${detail}`),
    );
  }

  openFile(path) {
    this.editor.open(path, this.song.files[path]);
    this.files.showOpen(path);
    element('studio-open-file').textContent = path;
  }

  edited(path, text) {
    this.song.set(path, text);
    this.showMarks();
    if (this.session) {
      this.session.edit(path, text);
      return;
    }
    clearTimeout(this.reopenTimer);
    this.reopenTimer = setTimeout(() => this.openSession(), REOPEN_DELAY_MS);
  }

  async openSession() {
    if (this.opening || this.session) return;
    this.opening = true;
    this.showStatus('Compiling the song…');
    const given = { ...this.song.files };
    try {
      // A context of its own with the browser's short output buffer: an edit
      // is heard through it (the listening view's context keeps a long one).
      const session = await StudioSession.open(given);
      this.session = session;
      this.listenTo(session);
      // Edits made while it compiled.
      for (const path of this.song.paths)
        if (this.song.files[path] !== given[path]) session.edit(path, this.song.files[path]);
      this.root.dataset.state = 'ready';
      element('studio-play').disabled = false;
      element('studio-wave').disabled = false;
      this.showDiagnostics([]);
      this.showStatus('Compiled. Edit a file and hear it at once.');
    } catch (failure) {
      if (!Array.isArray(failure?.diagnostics)) {
        console.error(failure);
        this.root.dataset.state = 'failed';
        this.showStatus(`The studio could not start the song: ${failure?.message ?? failure}`);
        return;
      }
      this.root.dataset.state = 'uncompiled';
      this.showDiagnostics(failure.diagnostics);
    } finally {
      this.opening = false;
    }
    // Edited again while the failed compile ran.
    if (!this.session && Object.entries(given).some(([path, text]) => this.song.files[path] !== text)) {
      this.openSession();
    }
  }

  listenTo(session) {
    session.addEventListener('diagnostics', ({ detail }) => this.showDiagnostics(detail.diagnostics));
    session.addEventListener('position', ({ detail }) => this.showPosition(detail));
    session.addEventListener('heard', ({ detail }) => {
      const who = detail.instruments.length > 0 ? detail.instruments.join(', ') : 'the edit';
      this.showStatus(
        `Heard from ${formatTime(detail.frame / session.timeline.sampleRate)}: ${who}, ${Math.round(detail.milliseconds)} ms after the edit.`,
      );
    });
    session.addEventListener('ended', () => {
      this.showState('stopped');
      this.showStatus('The end. Play starts the song again.');
    });
    session.addEventListener('failed', ({ detail }) => {
      this.showState('stopped');
      this.showStatus(`Playback stopped: ${String(detail.message).replace(/\.$/, '')}. Play tries again.`);
    });
  }

  showDiagnostics(diagnostics) {
    this.diagnostics = diagnostics;
    this.editor.showDiagnostics(diagnostics);
    this.showMarks();
    this.root.dataset.errors = String(diagnostics.length);
    const list = element('studio-problems');
    list.replaceChildren(
      ...diagnostics.map(({ file, line, message }) => {
        const item = document.createElement('li');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = `${file}:${line}: ${message}`;
        button.addEventListener('click', () => {
          if (file in this.song.files) {
            this.openFile(file);
            this.editor.goToLine(line);
          }
        });
        item.append(button);
        return item;
      }),
    );
    if (diagnostics.length > 0) {
      const count = diagnostics.length === 1 ? 'An error' : `${diagnostics.length} errors`;
      this.showStatus(
        this.session
          ? `${count}: the song plays on as it last compiled.`
          : `${count}: the song cannot play until it compiles.`,
      );
      return;
    }
    // The session may hear of its first timeline just after it opens.
    const timeline = this.session?.timeline;
    if (!timeline) return;
    this.timeline.setTimeline(timeline);
    // Rounded as the listening view rounds the song's length.
    element('studio-total').textContent = formatTime(Math.round(timeline.songFrames / timeline.sampleRate));
    if (this.song.editedPaths.length > 0) this.showStatus('Compiled: what plays is the edited song.');
  }

  showMarks() {
    const errors = (path) => this.diagnostics.filter(({ file }) => file === path).length;
    this.files.showMarks((path) => this.song.isEdited(path), errors);
    element('studio-original').disabled = this.song.editedPaths.length === 0;
  }

  showKept(count) {
    const files = count === 1 ? 'One edited file' : `${count} edited files`;
    if (!this.song.store) {
      element('studio-kept').textContent =
        `${count === 0 ? 'The original song' : files}. This browser keeps no edits here: ` +
        'download the source to keep them.';
      return;
    }
    this.root.dataset.keptEdits = String(count);
    element('studio-kept').textContent =
      count === 0 ? 'The original song. Edits are kept in this browser.' : `${files}, kept in this browser.`;
  }

  showStatus(text) {
    const status = element('studio-status');
    if (status.textContent !== text) status.textContent = text;
  }

  showState(state) {
    this.state = state;
    this.root.dataset.playback = state;
    element('studio-play-label').textContent = state === 'playing' ? 'Pause' : 'Play';
  }

  showPosition({ frame, position, section, playing }) {
    this.position = position;
    if (playing && this.waitingForSound) {
      this.waitingForSound = false;
      if (this.diagnostics.length === 0) this.showStatus('Playing.');
    }
    const name = this.timeline.show(frame);
    const shown = typeof section === 'string' && section ? section : name;
    setText(element('studio-section-name'), shown || '\u00a0');
    setText(element('studio-elapsed'), formatTime(frame / this.session.timeline.sampleRate));
  }

  play(fromPosition) {
    if (!this.session) return;
    this.showState('playing');
    // Shown at once: the first sound may wait while the instruments render
    // their way up to the position.
    const { positions } = this.session.timeline;
    const frame = positions.find(({ position }) => position === fromPosition)?.startFrame ?? 0;
    this.showPosition({ frame, position: fromPosition, playing: false });
    this.waitingForSound = true;
    if (this.diagnostics.length === 0) this.showStatus(`Rendering up to position ${fromPosition}…`);
    // Starts the audio too, while a click's gesture still allows it.
    this.session.play({ fromPosition, loop: this.timeline.loop });
  }

  toggle() {
    if (!this.session) return;
    if (this.state === 'playing') {
      this.pause();
    } else if (this.state === 'paused') {
      this.showState('playing');
      this.session.resume();
    } else {
      this.play(this.timeline.loop?.firstPosition ?? 0);
    }
  }

  // Also when the listening view is shown.
  pause() {
    if (this.state !== 'playing') return;
    this.session.pause();
    this.showState('paused');
  }

  loopChanged() {
    const loop = this.timeline.loop;
    if (loop) this.play(loop.firstPosition);
    else if (this.state === 'playing') this.play(this.position);
  }

  // Space plays and pauses, as in the listening view, wherever it neither
  // types nor presses a button.
  keyDown(event) {
    if (this.root.hidden || event.key !== ' ' || event.ctrlKey || event.altKey || event.metaKey) return;
    const target = event.target;
    if (isTyping(target) || (target.closest?.('button, a[href]') && target !== element('studio-play'))) return;
    event.preventDefault();
    if (!event.repeat) this.toggle();
  }

  saveSource() {
    const zip = zipSong(this.song.files);
    const name = `${slugOf(element('studio-song').textContent) || 'song'}.zip`;
    saveFile(name, new Blob([zip], { type: 'application/zip' }));
  }

  async saveWave() {
    const button = element('studio-wave');
    const label = element('studio-wave-label');
    if (button.classList.contains('rendering')) return;
    button.classList.add('rendering');
    const progress = (fraction) => {
      button.style.setProperty('--progress', String(fraction));
      setText(label, `Rendering music.wav… ${Math.floor(100 * fraction)}%`);
    };
    progress(0);
    try {
      const wave = await this.session.renderWave(progress);
      saveFile('music.wav', new Blob([wave], { type: 'audio/wav' }));
      label.textContent = `Render music.wav again (${(wave.byteLength / 1e6).toFixed(1)} MB saved)`;
    } catch (failure) {
      console.error(failure);
      label.textContent = 'Rendering failed: try again';
    } finally {
      button.classList.remove('rendering');
      button.style.setProperty('--progress', '0');
    }
  }

  backToOriginal() {
    const count = this.song.editedPaths.length;
    if (count === 0) return;
    const files = count === 1 ? 'the edited file' : `the ${count} edited files`;
    if (!confirm(`Put back the original of ${files}? The edits are lost.`)) return;
    for (const path of this.song.restore()) {
      this.editor.replace(path, this.song.files[path]);
      this.session?.edit(path, this.song.files[path]);
    }
    this.showMarks();
    if (!this.session) this.openSession();
    this.showStatus('Back to the original song.');
  }
}

function setText(target, text) {
  if (target.textContent !== text) target.textContent = text;
}

function slugOf(title) {
  return title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '');
}

function saveFile(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), SAVED_URL_LIFETIME_MS);
}
