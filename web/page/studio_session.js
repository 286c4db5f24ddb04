// The studio's engine as the page sees it: a song's files compiled and
// played in the studio worker, each edit heard while the song plays, and
// the edited song's music.wav. Extensions of the agreed interface are
// marked (+).
//
//   static async open(files, target, {captureSeconds (+), latencyHint (+)})
//       files: {'song.toml': text, 'instruments/x.toml': text, ...};
//       target: an AudioContext, the page's Playback (its context and
//       volume are used), or nothing: a context of its own, made at the
//       studio module's rate once the files compiled, with latencyHint
//       ('interactive' unless given). Resolves once the files compiled
//       and the worklet is in place; rejects with {diagnostics} when they
//       do not compile, and when the target's rate is not the song's.
//   timeline: {songFrames, sampleRate, sections: [{name, firstPosition,
//       lastPosition, startFrame, endFrame}], positions: [{position,
//       startFrame, firstRow (+)}], rowStartFrames (+), title (+)}
//   files (+): the files as edited
//   play({fromPosition = 0, loop = null /* {firstPosition, lastPosition} */})
//   pause(), resume(), stop()
//   edit(path, text): compiles the whole folder ~150 ms after the last call
//   renderWave(onProgress) -> Promise<Uint8Array>, in a worker of its own
// Events (CustomEvent.detail):
//   'diagnostics' {diagnostics: [{file, line, message}], milliseconds (+)}
//   'heard' {position, row, instruments, milliseconds, frame, version (+), streamFrame (+),
//            outputLatencyMilliseconds (+), work (+)}
//       milliseconds: from the edit reaching the worker (after the
//       debounce) to the estimated moment `frame` leaves the sound system:
//       the worklet plays it, and outputLatencyMilliseconds later (what the
//       AudioContext says it holds, baseLatency and outputLatency, where
//       the browser tells) it is heard;
//       streamFrame: the worklet's frame counter there (differs from
//       frame once a loop has jumped back); version: the compile it
//       came with, counted from 0 for the first; work: what the studio's
//       work cost the worker meanwhile.
//   'position' {frame, position, row, section, playing, dryRuns (+)}
//   'ended', 'failed' {message}
//   'capture' (+) {startFrame, pcm}: with captureSeconds, what the worklet
//       played from the start of play(), across every swap, up to
//       captureSeconds or to takeCapture() (+).

import { PREROLL_SECONDS } from './studio_lead.js';

// Edits are compiled this long after the last of them.
export const DEBOUNCE_MILLISECONDS = 150;
// The worklet stops at its song's end; the studio's worker says when that is.
const ENDLESS_FRAMES = 2 ** 31;

const now = () => performance.timeOrigin + performance.now();

function workerMessage(worker, type) {
  return new Promise((resolve, reject) => {
    const listener = ({ data }) => {
      if (data.type !== type && data.type !== 'failed') return;
      worker.removeEventListener('message', listener);
      if (data.type === 'failed') reject(new Error(data.message));
      else resolve(data);
    };
    worker.addEventListener('message', listener);
  });
}

// Where the worklet plays: the target's context, or one of the session's own
// (`owned`), which the session closes with itself.
async function audioTarget(target, sampleRate, latencyHint) {
  if (target && target.audioWorklet) return { context: target, destination: target.destination, owned: false };
  if (target && typeof target.open === 'function') {
    await target.open();
    return { context: target.context, destination: target.gain ?? target.context.destination, owned: false };
  }
  const context = new AudioContext({ sampleRate, latencyHint });
  return { context, destination: context.destination, owned: true };
}

export class StudioSession extends EventTarget {
  static async open(files, target, { captureSeconds = 0, latencyHint = 'interactive' } = {}) {
    const wasmBytes = await (await fetch('studio.wasm')).arrayBuffer();
    const session = new StudioSession(wasmBytes, files);
    try {
      const compiled = await session.opened;
      if (!compiled.timeline) throw { diagnostics: compiled.diagnostics };
      const { sampleRate } = compiled.timeline;
      await session.connectWorklet(await audioTarget(target, sampleRate, latencyHint), sampleRate, captureSeconds);
    } catch (failure) {
      session.close();
      throw failure;
    }
    return session;
  }

  constructor(wasmBytes, files) {
    super();
    this.wasmBytes = wasmBytes;
    this.edited = { ...files };
    this.context = null;
    this.ownsContext = false;
    this.node = null;
    this.session = 0;
    this.pending = {};
    this.timer = null;
    this.playing = null; // {session, startFrame, loop, timeline, drainedFrame}
    this.latestTimeline = null;
    this.worker = new Worker('studio_worker.js', { type: 'module' });
    // Settled by the first compile (or failure), once the timeline is kept.
    this.opened = new Promise((resolve, reject) => {
      this.settleOpen = { resolve, reject };
    });
    this.worker.onmessage = ({ data }) => this.fromWorker(data);
    this.worker.onerror = (event) =>
      this.fromWorker({ type: 'failed', message: event.message || 'the studio worker failed' });
    this.worker.postMessage({ type: 'open', wasmBytes, files: this.edited });
  }

  // The worklet, at the song's rate, fed by the worker through a port of its own.
  async connectWorklet({ context, destination, owned }, sampleRate, captureSeconds) {
    this.context = context;
    this.ownsContext = owned;
    if (context.sampleRate !== sampleRate)
      throw new Error(`the audio plays at ${context.sampleRate} Hz, the song at ${sampleRate} Hz`);
    await context.audioWorklet.addModule('song_processor.js');
    const node = new AudioWorkletNode(context, 'nightjar-song', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: { songFrames: ENDLESS_FRAMES, captureSeconds, prerollSeconds: PREROLL_SECONDS },
    });
    node.connect(destination);
    this.node = node;
    const channel = new MessageChannel();
    node.port.postMessage({ type: 'connect', port: channel.port1 }, [channel.port1]);
    node.port.onmessage = ({ data }) => this.fromWorklet(data);
    this.worker.postMessage({ type: 'worklet', port: channel.port2 }, [channel.port2]);
  }

  get timeline() {
    return this.latestTimeline;
  }

  get files() {
    return { ...this.edited };
  }

  play({ fromPosition = 0, loop = null } = {}) {
    this.session += 1;
    this.playing = { session: this.session, loop, timeline: this.latestTimeline, drainedFrame: null, loopFrames: null };
    if (loop) {
      const startOf = (position) =>
        this.latestTimeline.positions.find((p) => p.position === position)?.startFrame ??
        this.latestTimeline.songFrames;
      this.playing.loopFrames = { first: startOf(loop.firstPosition), end: startOf(loop.lastPosition + 1) };
    }
    this.worker.postMessage({ type: 'play', session: this.session, fromPosition, loop });
    this.resume();
  }

  pause() {
    this.node.port.postMessage({ type: 'pause' });
  }

  resume() {
    this.context.resume().catch((failure) => this.fail(String(failure)));
    this.node.port.postMessage({ type: 'resume' });
  }

  stop() {
    this.pause();
    this.session += 1;
    this.playing = null;
    this.worker.postMessage({ type: 'stop' });
    this.node.port.postMessage({ type: 'start', session: this.session, frame: 0 });
  }

  // Ends the capture with what the worklet played so far ('capture').
  takeCapture() {
    this.node.port.postMessage({ type: 'take-capture' });
  }

  edit(path, text) {
    this.edited[path] = text;
    this.pending[path] = text;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.sendEdits(), DEBOUNCE_MILLISECONDS);
  }

  sendEdits() {
    this.worker.postMessage({ type: 'edit', files: this.pending, saved: now() });
    this.pending = {};
  }

  renderWave(onProgress = () => {}) {
    const worker = new Worker('studio_worker.js', { type: 'module' });
    worker.addEventListener('message', ({ data }) => {
      if (data.type === 'wave-progress') onProgress(data.fraction);
    });
    const done = workerMessage(worker, 'wave').finally(() => worker.terminate());
    worker.postMessage({ type: 'wave', wasmBytes: this.wasmBytes, files: this.edited });
    return done.then(({ file }) => {
      onProgress(1);
      return file;
    });
  }

  close() {
    this.worker.terminate();
    this.node?.disconnect();
    if (this.ownsContext) this.context.close().catch(() => {});
  }

  fromWorker(message) {
    if (message.type === 'compiled') {
      if (message.timeline) this.latestTimeline = message.timeline;
      this.settleOpen?.resolve(message);
      this.settleOpen = null;
      this.emit('diagnostics', { diagnostics: message.diagnostics, milliseconds: message.milliseconds });
    } else if (message.type === 'heard' && message.session === this.playing?.session) {
      const { type, session, ...detail } = message;
      const outputLatencyMilliseconds = this.outputLatencySeconds() * 1000;
      this.emit('heard', {
        ...detail,
        milliseconds: detail.milliseconds + outputLatencyMilliseconds,
        outputLatencyMilliseconds,
      });
    } else if (message.type === 'drained' && message.session === this.playing?.session) {
      this.playing.drainedFrame = message.frame;
    } else if (message.type === 'failed') {
      this.settleOpen?.reject(new Error(message.message));
      this.settleOpen = null;
      this.fail(message.message);
    }
  }

  fromWorklet(message) {
    if (message.type === 'capture') {
      this.emit('capture', { startFrame: message.startFrame, pcm: message.pcm });
      return;
    }
    if (message.type !== 'position' || message.session !== this.playing?.session) return;
    const { playing } = this;
    if (playing.drainedFrame !== null && message.frame >= playing.drainedFrame) {
      this.playing = null;
      this.emit('ended', {});
      return;
    }
    const frame = this.songFrameOf(message.frame);
    const { timeline } = playing;
    let row = 0;
    while (row + 1 < timeline.rowStartFrames.length && timeline.rowStartFrames[row + 1] <= frame) ++row;
    const position = timeline.positions.filter((p) => p.firstRow <= row).pop() ?? timeline.positions[0];
    const section = timeline.sections.find((s) => frame >= s.startFrame && frame < s.endFrame);
    this.emit('position', {
      frame,
      position: position.position,
      row: row - position.firstRow,
      section: section ? section.name : '',
      playing: message.sounding,
      dryRuns: message.dryRuns,
    });
  }

  // What the sound system holds after the worklet: read when asked, since a
  // browser may change it as the output device changes.
  outputLatencySeconds() {
    return (this.context.baseLatency ?? 0) + (this.context.outputLatency ?? 0);
  }

  // Where the song is at a frame of the worklet's stream: a loop goes back
  // to its start at its end.
  songFrameOf(streamFrame) {
    const loop = this.playing.loopFrames;
    if (!loop || streamFrame < loop.end) return streamFrame;
    return loop.first + ((streamFrame - loop.first) % (loop.end - loop.first));
  }

  emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  fail(message) {
    this.emit('failed', { message });
  }
}
