// The song's files as the studio has them: the original from the build and
// the listener's edits over it, kept in the browser a moment after each
// change, and put back to the original on request.
//
// Events: 'kept' once the edits as they stand are stored (`detail`: the
// number of edited files), 'failed' (`detail`: the message) if storing fails.

// Typing is stored once it pauses, not on every key.
const KEEP_DELAY_MS = 300;

// The order a song folder is read in: the song, then its patches, then its patterns.
const FOLDER_ORDER = ['song.toml', 'instruments/', 'patterns/'];
const rankOf = (path) => FOLDER_ORDER.findIndex((start) => path.startsWith(start));

export class EditedSong extends EventTarget {
  constructor(original, edits, store) {
    super();
    this.original = original;
    this.store = store;
    this.files = { ...original };
    for (const [path, text] of Object.entries(edits)) if (path in original) this.files[path] = text;
    this.paths = Object.keys(original).sort((a, b) => rankOf(a) - rankOf(b) || a.localeCompare(b));
    this.keeping = null;
    this.timer = 0;
  }

  isEdited(path) {
    return this.files[path] !== this.original[path];
  }

  get editedPaths() {
    return this.paths.filter((path) => this.isEdited(path));
  }

  set(path, text) {
    this.files[path] = text;
    this.keepSoon();
  }

  // Puts every edited file back; returns their paths.
  restore() {
    const restored = this.editedPaths;
    for (const path of restored) this.files[path] = this.original[path];
    this.keepSoon();
    return restored;
  }

  keepSoon() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.keep(), KEEP_DELAY_MS);
  }

  // One write at a time, each with the edits as they are when it starts.
  async keep() {
    if (this.keeping) {
      this.keepSoon();
      return;
    }
    const edited = Object.fromEntries(this.editedPaths.map((path) => [path, this.files[path]]));
    this.keeping = this.store?.save(edited) ?? Promise.resolve();
    try {
      await this.keeping;
      this.dispatchEvent(new CustomEvent('kept', { detail: Object.keys(edited).length }));
    } catch (failure) {
      this.dispatchEvent(new CustomEvent('failed', { detail: failure?.message ?? String(failure) }));
    } finally {
      this.keeping = null;
    }
  }
}
