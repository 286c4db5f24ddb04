// The song's frames as far as they are rendered: all of them at once from the
// browser's storage, or from the background render worker as it gets on.
// Playback reads them from here, the download is the finished file, and the
// timeline shows how far the render has got.
import { SongStore, fingerprintOf } from './song_store.js';

const BYTES_PER_FRAME = 4;

export class RenderedSong extends EventTarget {
  // Events: 'progress' as frames arrive, 'complete' once the file is whole,
  // 'stored' once it is kept for the next visit, 'failed' (with `detail`, a
  // message) if the worker fails.
  constructor(wasmBytes, songFrames, sampleRate, store) {
    super();
    this.wasmBytes = wasmBytes;
    this.songFrames = songFrames;
    this.sampleRate = sampleRate;
    this.store = store;
    this.fingerprint = fingerprintOf(wasmBytes);
    this.frames = null; // interleaved left, right, 16 bit
    this.renderedFrames = 0;
    this.file = null; // the complete music.wav
    this.source = 'none'; // where the frames came from: 'storage' or 'render'
    this.worker = null;
    this.realTimeFactor = 0;
  }

  // The song as stored by an earlier visit, if any.
  static async open(wasmBytes, songFrames, sampleRate) {
    const song = new RenderedSong(wasmBytes, songFrames, sampleRate, await SongStore.open());
    try {
      const stored = await song.store?.load(song.fingerprint);
      if (stored && stored.byteLength >= BYTES_PER_FRAME * songFrames) song.complete(stored, 'storage');
    } catch (failure) {
      console.warn(`The stored song could not be read: ${failure?.message ?? failure}`);
    }
    return song;
  }

  get isComplete() {
    return this.file !== null;
  }
  get isRendering() {
    return this.worker !== null;
  }

  // Starts the background render unless it runs or is done.
  render() {
    if (this.isComplete || this.worker) return;
    this.frames = new Int16Array(2 * this.songFrames);
    this.renderedFrames = 0;
    this.source = 'render';
    const worker = new Worker('wave_worker.js', { type: 'module' });
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      this.worker = null;
      this.dispatchEvent(new CustomEvent('failed', { detail: event.message || 'the render worker failed' }));
    };
    worker.onmessage = ({ data }) => {
      if (data.type === 'frames') {
        this.frames.set(new Int16Array(data.frames), 2 * data.frame);
        this.renderedFrames = data.frame + data.frames.byteLength / BYTES_PER_FRAME;
        this.dispatchEvent(new Event('progress'));
      } else if (data.type === 'done') {
        worker.terminate();
        this.worker = null;
        this.realTimeFactor = data.realTimeFactor;
        this.complete(data.file, 'render');
        this.store?.save(this.fingerprint, data.file).then(
          () => this.dispatchEvent(new Event('stored')),
          (failure) => console.warn(`The rendered song could not be kept: ${failure?.message ?? failure}`),
        );
      }
    };
    worker.postMessage({ wasmBytes: this.wasmBytes });
    this.worker = worker;
  }

  complete(file, source) {
    this.file = file;
    // The frames are the file's end, whatever its header's length.
    const dataStart = file.byteLength - BYTES_PER_FRAME * this.songFrames;
    this.frames = new Int16Array(file, dataStart, 2 * this.songFrames);
    this.renderedFrames = this.songFrames;
    this.source = source;
    this.dispatchEvent(new Event('progress'));
    this.dispatchEvent(new Event('complete'));
  }

  // A copy of frames [from, to), which must be rendered.
  framesBetween(from, to) {
    return this.frames.slice(2 * from, 2 * to);
  }
}
