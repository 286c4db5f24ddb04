// The song through the speakers: an audio context with the song's worklet,
// fed a few seconds ahead from the rendered frames, with pause, seek and
// volume. The worklet only plays what it is given, so where the render has
// not got yet it waits, and starts sounding once the frames are there.
//
// Events: 'statechange' (see `state`), 'open' once a context exists (to hang
// the meters on `node`) and 'close' before it goes, 'ended', 'failed' (`detail`: the message), and
// 'capture' (`detail`: the start frame and frames, for the browser test).

// The worklet holds this much ahead of what it plays: enough to ride out a
// busy main thread, little enough that a seek costs only a short copy.
const AHEAD_SECONDS = 4;
const CHUNK_FRAMES = 16384;
// Between the worklet's reports the audio clock moves the position on, but
// never further than this past the last report.
const LARGEST_GUESS_SECONDS = 0.25;
// The squared slider is closer to how loud it sounds than the slider itself.
const volumeGain = (volume) => volume * volume;

export class Playback extends EventTarget {
  constructor(song, captureSeconds) {
    super();
    this.song = song;
    this.captureSeconds = captureSeconds;
    this.context = null;
    this.node = null;
    this.gain = null;
    this.session = 0;
    this.started = false;
    this.frame = 0; // where the song is, or starts when Play is pressed
    this.sentUntil = 0;
    this.wanted = false; // the listener wants sound
    this.sounding = false; // the worklet plays frames
    this.report = null;
    this.volume = 1;
    song.addEventListener('progress', () => this.feed());
  }

  // 'paused', 'waiting' (Play pressed, no frames to play yet) or 'playing'.
  get state() {
    if (!this.wanted) return 'paused';
    return this.sounding ? 'playing' : 'waiting';
  }

  get songFrames() {
    return this.song.songFrames;
  }

  get sampleRate() {
    return this.song.sampleRate;
  }

  get seconds() {
    let frame = this.frame;
    if (this.sounding && this.report) {
      const since = Math.max(0, this.context.currentTime - this.report.contextTime);
      frame = this.report.frame + this.sampleRate * Math.min(since, LARGEST_GUESS_SECONDS);
    }
    return Math.min(this.songFrames, frame) / this.sampleRate;
  }

  async play() {
    this.wanted = true;
    this.changed();
    this.song.render();
    try {
      await this.open();
      await this.context.resume();
    } catch (failure) {
      this.close();
      throw failure;
    }
    if (!this.wanted) return; // paused again while the context opened
    if (!this.started || this.frame >= this.songFrames) this.start(this.frame >= this.songFrames ? 0 : this.frame);
    this.node.port.postMessage({ type: 'resume' });
  }

  pause() {
    this.wanted = false;
    this.sounding = false;
    this.node?.port.postMessage({ type: 'pause' });
    this.changed();
  }

  toggle() {
    if (this.wanted) {
      this.pause();
      return Promise.resolve();
    }
    return this.play();
  }

  seek(seconds) {
    this.frame = Math.min(this.songFrames, Math.max(0, Math.round(seconds * this.sampleRate)));
    this.report = null;
    if (this.node) this.start(this.frame);
    else this.started = false;
    this.changed();
  }

  setVolume(volume) {
    this.volume = volume;
    this.gain?.gain.setTargetAtTime(volumeGain(volume), this.context.currentTime, 0.02);
  }

  async open() {
    if (this.node) return;
    const context = new AudioContext({ sampleRate: this.sampleRate, latencyHint: 'playback' });
    this.context = context;
    await context.audioWorklet.addModule('song_processor.js');
    const node = new AudioWorkletNode(context, 'nightjar-song', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: { songFrames: this.songFrames, captureSeconds: this.captureSeconds },
    });
    node.port.onmessage = ({ data }) => this.heard(data);
    node.onprocessorerror = () => this.fail('the audio worklet failed');
    this.gain = new GainNode(context, { gain: volumeGain(this.volume) });
    node.connect(this.gain).connect(context.destination);
    this.node = node;
    this.dispatchEvent(new Event('open'));
  }

  // Lets go of the context, so that the next Play builds a fresh one.
  close() {
    if (this.context) this.dispatchEvent(new Event('close'));
    this.node?.disconnect();
    this.context?.close().catch(() => {});
    this.context = null;
    this.node = null;
    this.gain = null;
    this.started = false;
    this.wanted = false;
    this.sounding = false;
    this.report = null;
    this.changed();
  }

  fail(message) {
    this.close();
    this.dispatchEvent(new CustomEvent('failed', { detail: message }));
  }

  start(frame) {
    this.session += 1;
    this.started = true;
    this.frame = frame;
    this.sentUntil = frame;
    this.sounding = false;
    this.report = null;
    this.node.port.postMessage({ type: 'start', session: this.session, frame });
    this.feed();
  }

  // Sends the worklet what is rendered, up to its time ahead.
  feed() {
    if (!this.node || !this.started) return;
    const limit = Math.min(this.song.renderedFrames, this.frame + AHEAD_SECONDS * this.sampleRate);
    while (this.sentUntil < limit) {
      const to = Math.min(limit, this.sentUntil + CHUNK_FRAMES);
      const frames = this.song.framesBetween(this.sentUntil, to);
      this.node.port.postMessage({ type: 'frames', session: this.session, frames }, [frames.buffer]);
      this.sentUntil = to;
    }
  }

  heard(message) {
    if (message.type === 'capture') {
      this.dispatchEvent(new CustomEvent('capture', { detail: message }));
      return;
    }
    if (message.session !== this.session) return; // from before the last seek
    if (message.type === 'position') {
      this.frame = message.frame;
      this.report = { frame: message.frame, contextTime: message.contextTime };
      const sounding = this.wanted && message.sounding;
      if (sounding !== this.sounding) {
        this.sounding = sounding;
        this.changed();
      }
      this.feed();
    } else if (message.type === 'ended') {
      this.frame = this.songFrames;
      this.pause();
      this.dispatchEvent(new Event('ended'));
    }
  }

  changed() {
    this.dispatchEvent(new Event('statechange'));
  }
}
