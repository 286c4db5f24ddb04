// The audio worklet that plays the song: it plays the 16-bit frames the page
// posts, from the song position the page names, and does nothing else on the
// audio thread. Rendering happens in a worker, so no underrun can come of it.
//
// From the page: {type: 'start', session, frame} empties the queue and names
// the position of the frames that follow; {type: 'frames', session, frames}
// queues frames (interleaved Int16Array); {type: 'pause'} and
// {type: 'resume'}. To the page: 'position' now and then and at each change,
// 'ended' at the song's end, and with ?capture=SECONDS the first frames
// played after each start ('capture'; {type: 'take-capture'} ends it
// early, with what it holds so far). {type: 'connect', port} gives it a
// second port that takes the same messages and hears the same positions:
// the studio's worker sends its frames straight through it.

// How often, in render quanta, the page hears where the song is (about 46 ms).
const POSITION_QUANTA = 16;
// Frames queued before sound starts or returns after the queue ran dry: an
// even stream of frames, not the first few of them, decides when to begin.
// The page may ask for another amount (processorOptions.prerollSeconds).
const PREROLL_SECONDS = 0.25;
const PCM_SCALE = 32768;

class SongProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { songFrames, captureSeconds, prerollSeconds = PREROLL_SECONDS } = options.processorOptions;
    this.songFrames = songFrames;
    this.prerollFrames = Math.round(prerollSeconds * sampleRate);
    this.captureFrames = Math.round(captureSeconds * sampleRate);
    this.session = -1;
    this.queue = []; // Int16Arrays of interleaved frames, oldest first
    this.offset = 0; // frames of queue[0] already played
    this.queuedFrames = 0;
    this.frame = 0; // the song frame played next
    this.paused = true;
    this.waiting = true;
    this.quanta = 0;
    this.dryRuns = 0; // times the queue ran dry while playing
    this.feeder = null;
    this.port.onmessage = ({ data }) => this.receive(data);
  }

  receive(message) {
    if (message.type === 'connect') {
      this.feeder = message.port;
      this.feeder.onmessage = ({ data }) => this.receive(data);
    } else if (message.type === 'start') {
      this.session = message.session;
      this.queue = [];
      this.offset = 0;
      this.queuedFrames = 0;
      this.frame = message.frame;
      this.waiting = true;
      this.capture =
        this.captureFrames > 0
          ? { startFrame: message.frame, pcm: new Int16Array(2 * this.captureFrames), count: 0 }
          : null;
    } else if (message.type === 'frames' && message.session === this.session) {
      this.queue.push(message.frames);
      this.queuedFrames += message.frames.length / 2;
    } else if (message.type === 'pause') {
      this.paused = true;
    } else if (message.type === 'resume') {
      this.paused = false;
    } else if (message.type === 'take-capture' && this.capture) {
      this.postCapture();
    }
    this.postPosition();
  }

  postPosition() {
    const position = {
      type: 'position',
      session: this.session,
      frame: this.frame,
      queuedFrames: this.queuedFrames,
      sounding: !this.paused && !this.waiting,
      contextTime: currentTime,
      dryRuns: this.dryRuns,
      // The wall clock, in ms: a receiver busy when this was sent can still
      // tell how long ago the worklet was at `frame`.
      postedAt: Date.now(),
    };
    this.port.postMessage(position);
    this.feeder?.postMessage(position);
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const frameCount = left.length;
    if (++this.quanta % POSITION_QUANTA === 0) this.postPosition();
    if (this.paused || this.frame >= this.songFrames) return true;
    const songLeft = this.songFrames - this.frame;
    if (this.waiting) {
      if (this.queuedFrames < Math.min(this.prerollFrames, songLeft)) return true;
      this.waiting = false;
    }
    let written = 0;
    while (written < frameCount && this.queue.length > 0) {
      const chunk = this.queue[0];
      const count = Math.min(frameCount - written, chunk.length / 2 - this.offset);
      for (let i = 0; i < count; ++i) {
        left[written + i] = chunk[2 * (this.offset + i)] / PCM_SCALE;
        right[written + i] = chunk[2 * (this.offset + i) + 1] / PCM_SCALE;
      }
      if (this.capture) this.captureOutput(left, right, written, count);
      written += count;
      this.offset += count;
      if (this.offset === chunk.length / 2) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.frame += written;
    this.queuedFrames -= written;
    if (this.frame >= this.songFrames) {
      this.postPosition();
      this.port.postMessage({ type: 'ended', session: this.session });
    } else if (written < frameCount) {
      // The render has not caught up: wait for a preroll's worth again.
      this.waiting = true;
      this.dryRuns += 1;
      this.postPosition();
    }
    return true;
  }

  // The output as played, back in 16 bits (exactly: it was k / 32768), for
  // the browser test to compare with music.wav.
  captureOutput(left, right, from, count) {
    const { pcm } = this.capture;
    const take = Math.min(count, pcm.length / 2 - this.capture.count);
    for (let i = 0, at = 2 * this.capture.count; i < take; ++i, at += 2) {
      pcm[at] = left[from + i] * PCM_SCALE;
      pcm[at + 1] = right[from + i] * PCM_SCALE;
    }
    this.capture.count += take;
    if (this.capture.count === pcm.length / 2) this.postCapture();
  }

  postCapture() {
    const pcm = this.capture.pcm.subarray(0, 2 * this.capture.count);
    this.port.postMessage({ type: 'capture', startFrame: this.capture.startFrame, pcm }, [pcm.buffer]);
    this.capture = null;
  }
}

registerProcessor('nightjar-song', SongProcessor);
