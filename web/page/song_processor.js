// The audio worklet that plays the song: it renders blocks with the
// song's WebAssembly module and hands them out a render quantum at a time.
import { SongModule } from './song_module.js';

// How often, in render quanta, the page hears where the song is (about 46 ms).
const POSITION_QUANTA = 16;

class SongProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasmBytes, captureSeconds } = options.processorOptions;
    this.song = SongModule.fromBytes(wasmBytes);
    const buildStart = Date.now();
    this.song.create();
    this.port.postMessage({ type: 'ready', buildSeconds: (Date.now() - buildStart) / 1000 });
    this.offset = this.song.blockFrames;
    this.framesPlayed = 0;
    this.quanta = 0;
    this.renderMilliseconds = 0;
    this.stopped = false;
    this.port.onmessage = ({ data }) => {
      if (data === 'stop') this.stopped = true;
    };
    this.capture = captureSeconds > 0 ? new Int16Array(2 * Math.round(captureSeconds * sampleRate)) : null;
    this.captured = 0;
  }

  renderNextBlock() {
    const start = Date.now();
    const rendered = this.song.renderBlock();
    this.renderMilliseconds += Date.now() - start;
    if (!rendered) return false;
    this.left = this.song.floatChannel(0);
    this.right = this.song.floatChannel(1);
    this.offset = 0;
    if (this.capture) this.captureBlock();
    return true;
  }

  // The 16-bit frames of music.wav, for the page to compare with the file.
  captureBlock() {
    const pcm = this.song.pcmFrames();
    const count = Math.min(pcm.length, this.capture.length - this.captured);
    this.capture.set(pcm.subarray(0, count), this.captured);
    this.captured += count;
    if (this.captured === this.capture.length) {
      this.port.postMessage({ type: 'capture', pcm: this.capture }, [this.capture.buffer]);
      this.capture = null;
    }
  }

  postPosition() {
    const renderedSeconds = this.song.positionFrames / sampleRate;
    this.port.postMessage({
      type: 'position',
      seconds: this.framesPlayed / sampleRate,
      contextTime: currentTime,
      realTimeFactor: this.renderMilliseconds > 0 ? (1000 * renderedSeconds) / this.renderMilliseconds : 0,
    });
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const [left, right] = outputs[0];
    if (this.offset === this.song.blockFrames && !this.renderNextBlock()) {
      this.postPosition();
      this.port.postMessage({ type: 'ended' });
      return false;
    }
    left.set(this.left.subarray(this.offset, this.offset + left.length));
    right.set(this.right.subarray(this.offset, this.offset + right.length));
    this.offset += left.length;
    this.framesPlayed += left.length;
    if (++this.quanta % POSITION_QUANTA === 0) this.postPosition();
    return true;
  }
}

registerProcessor('nightjar-song', SongProcessor);
