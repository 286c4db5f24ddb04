// The studio's worker: holds the studio module, compiles each edit, plays
// the latest version a short lead ahead of the worklet, and between the
// blocks it plays does the studio's work (rows swapped in, instruments
// caught up from the start) a small step at a time, so that the worklet
// never runs dry. Frames go straight to the worklet through a port of its
// own, which reports back where it is.
//
// From the page: {type: 'open', wasmBytes, files}, then {type: 'worklet',
// port} once the page has made the worklet at the rate the first compile
// told it, {type: 'edit', files: {path: text}, saved}, {type: 'play',
// session, fromPosition, loop}, {type: 'stop'}; a worker of its own for
// music.wav: {type: 'wave', wasmBytes, files}. To the page: 'compiled',
// 'started', 'heard', 'drained' (the last frame is with the worklet),
// 'wave-progress', 'wave', 'failed'.
import { SteadyLead } from './studio_lead.js';
import {
  LANE_BUILD_CATCH_UP,
  LANE_BUILD_NONE,
  LANE_BUILD_PARKED,
  LANE_BUILD_RETURN_TO_START,
  LANE_BUILD_SAVED_START,
  StudioModule,
  STEP_IDLE,
  STEP_WORKING,
} from './studio_module.js';

// The longest stretch of studio work between two looks at the lead and at
// the page's messages.
const SLICE_MILLISECONDS = 20;
// The pause between looks at the lead when the studio has nothing to do.
const IDLE_MILLISECONDS = 5;
// Between the worklet's reports the worker moves its position on by the
// clock, never further than this.
const LARGEST_GUESS_SECONDS = 0.25;
// The blocks whose stream frame a heard edit can still be looked up in.
const BLOCK_HISTORY = 512;
const WAVE_CHUNK_BLOCKS = 172; // about a second
// Blocks sent to the worklet in one message at most: about 46 ms.
const MESSAGE_BLOCKS = 8;
// A compile holds the worker up: before the next starts, the worklet holds
// this many times as long as the last one took, or the steady lead if that
// is more. Not both: a swap of rows after it waits for all the worklet holds.
const COMPILE_MARGIN = 2;
// Building a lane builds its instruments' patches and clears their memory:
// seconds here for a lane of every instrument (play()'s own, a loop's parked
// one), more when the module's memory has to grow for it, and far less for
// a catch-up of one instrument. A loop's lane copies its state at the
// loop's start once, and copies it back before each pass it plays again.
// Before the next long step, the worklet is given this much more than the
// last of the same kind took, and for a lane of every instrument than the
// longest so far (one such build may take ten times another); a first one
// is taken to be as long as building a whole lane.
const BUILD_MARGIN = 1.5;
// Any other step (a stretch of a catch-up, a row swap) is short, but may run
// past a slice, by far on a loaded machine: until the studio is idle again,
// the worklet is given this many times the longest of them beyond the lead
// before the next. An idle studio's steps take next to nothing, and a swap
// of rows waits for the lead alone.
const STEP_MARGIN = 1.5;

const now = () => performance.timeOrigin + performance.now();

let studio = null;
let worklet = null; // the port to the worklet
let playing = null;
let lastCompileMilliseconds = 0;
let longestWorkingStepMilliseconds = 0;
const steadyLead = new SteadyLead();
let workletDryRuns = 0;
const buildMilliseconds = {
  [LANE_BUILD_PARKED]: 0,
  [LANE_BUILD_CATCH_UP]: 0,
  [LANE_BUILD_SAVED_START]: 0,
  [LANE_BUILD_RETURN_TO_START]: 0,
};

const expectedBuildMilliseconds = (kind) => buildMilliseconds[kind] || buildMilliseconds[LANE_BUILD_PARKED];

function built(kind, milliseconds) {
  buildMilliseconds[kind] = kind === LANE_BUILD_PARKED ? Math.max(milliseconds, buildMilliseconds[kind]) : milliseconds;
}

function post(message, transfer = []) {
  self.postMessage(message, transfer);
}

function load(wasmBytes, files) {
  studio = StudioModule.fromBytes(wasmBytes);
  for (const [path, text] of Object.entries(files)) studio.setFile(path, text);
}

function compile(saved) {
  if (playing) feed(Math.max(0, (COMPILE_MARGIN * lastCompileMilliseconds) / 1000 - steadyLead.seconds(now())));
  const start = now();
  const result = studio.compile(saved);
  lastCompileMilliseconds = now() - start;
  post({ type: 'compiled', ...result, milliseconds: lastCompileMilliseconds });
}

// Where the worklet is in the stream of frames sent since the start.
function playedFrame() {
  const { report } = playing;
  if (!report) return playing.startFrame;
  if (!report.sounding) return report.frame;
  const seconds = Math.min((now() - report.at) / 1000, LARGEST_GUESS_SECONDS);
  return report.frame + Math.round(seconds * studio.sampleRate);
}

function leadFrames() {
  return playing.sentFrame - playedFrame();
}

// What the lead had come down to, found before a top-up or from a dry run.
function leadFound(frames) {
  playing.stats.leastLead = Math.min(playing.stats.leastLead, frames);
  steadyLead.found(frames / studio.sampleRate, now());
}

// Renders blocks until the lead (and `extraSeconds` more) is full again,
// sending them a few at a time, so that a long top-up never keeps the
// worklet waiting. What the lead had come down to is kept first, but not
// while a worklet has not started yet (it is given its preroll) nor while
// the stream waits for a loop's lane.
function feed(extraSeconds = 0) {
  if (playing.report?.sounding && playing.laneWaitFrame !== playing.sentFrame) leadFound(leadFrames());
  const target = Math.round((steadyLead.seconds(now()) + extraSeconds) * studio.sampleRate);
  const blocks = [];
  const send = () => {
    if (blocks.length === 0) return;
    const frames = new Int16Array(blocks.length * 2 * studio.blockFrames);
    blocks.forEach((block, i) => frames.set(block, i * block.length));
    worklet.postMessage({ type: 'frames', session: playing.session, frames }, [frames.buffer]);
    playing.sentFrame += blocks.length * studio.blockFrames;
    blocks.length = 0;
  };
  const started = performance.now();
  let rendered = 0;
  // A loop's pass that ends before the lane for its start is parked waits for
  // it: the worklet plays on from its lead meanwhile, and a pass that comes
  // late comes whole, never with silence in its place.
  while (!playing.drained && !studio.jumpPending() && leadFrames() + blocks.length * studio.blockFrames < target) {
    const songFrame = studio.playFrame();
    if (!studio.renderBlock()) {
      playing.drained = true;
      break;
    }
    playing.history[playing.historyAt++ % BLOCK_HISTORY] = {
      songFrame,
      streamFrame: playing.sentFrame + blocks.length * studio.blockFrames,
    };
    blocks.push(studio.pcmFrames().slice());
    rendered += 1;
    if (blocks.length === MESSAGE_BLOCKS) send();
  }
  send();
  if (studio.jumpPending()) playing.laneWaitFrame = playing.sentFrame;
  playing.stats.playMilliseconds += performance.now() - started;
  playing.stats.playFrames += rendered * studio.blockFrames;
  if (playing.drained && !playing.drainReported) {
    playing.drainReported = true;
    post({ type: 'drained', session: playing.session, frame: playing.sentFrame });
  }
}

function streamFrameOf(songFrame) {
  for (let k = 1; k <= Math.min(BLOCK_HISTORY, playing.historyAt); ++k) {
    const block = playing.history[(playing.historyAt - k) % BLOCK_HISTORY];
    if (block.songFrame === songFrame) return block.streamFrame;
  }
  return playing.sentFrame;
}

function heard(edits) {
  for (const edit of edits) {
    const streamFrame = streamFrameOf(edit.frame);
    const sounding = now() + ((streamFrame - playedFrame()) / studio.sampleRate) * 1000;
    const { stats } = playing;
    post({
      type: 'heard',
      session: playing.session,
      version: edit.version,
      position: edit.position,
      row: edit.row,
      instruments: edit.instruments,
      frame: edit.frame,
      streamFrame,
      milliseconds: Math.round(sounding - edit.savedMilliseconds),
      // What playing cost the worker while the studio worked for this edit.
      work: {
        milliseconds: Math.round(now() - stats.since),
        playRealTimeFactor: stats.playFrames / studio.sampleRate / (stats.playMilliseconds / 1000),
        busyFraction: (stats.playMilliseconds + stats.studioMilliseconds) / (now() - stats.since),
        leastLeadMilliseconds: Math.round((stats.leastLead / studio.sampleRate) * 1000),
        leadMilliseconds: Math.round(steadyLead.seconds(now()) * 1000),
        longestStepMilliseconds: Math.round(stats.longestStep),
      },
    });
    resetStats();
  }
}

function resetStats() {
  playing.stats = {
    since: now(),
    playMilliseconds: 0,
    playFrames: 0,
    studioMilliseconds: 0,
    leastLead: Infinity,
    longestStep: 0,
  };
}

function pump() {
  playing.scheduled = false;
  const sliceEnd = performance.now() + SLICE_MILLISECONDS;
  let state;
  do {
    const building = studio.laneBuiltNext();
    feed(
      (building === LANE_BUILD_NONE
        ? STEP_MARGIN * longestWorkingStepMilliseconds
        : BUILD_MARGIN * expectedBuildMilliseconds(building)) / 1000,
    );
    const started = performance.now();
    const step = studio.step(now());
    const took = performance.now() - started;
    if (building !== LANE_BUILD_NONE) built(building, took);
    else if (step.state === STEP_IDLE) longestWorkingStepMilliseconds = 0;
    else longestWorkingStepMilliseconds = Math.max(longestWorkingStepMilliseconds, took);
    playing.stats.studioMilliseconds += took;
    playing.stats.longestStep = Math.max(playing.stats.longestStep, took);
    heard(step.heard);
    state = step.state;
  } while (state === STEP_WORKING && performance.now() < sliceEnd);
  feed();
  schedule(state === STEP_WORKING ? 0 : IDLE_MILLISECONDS);
}

// Work goes on through a message to itself: a timer of 0 ms waits 4 ms
// once nested, a fifth of the time a slice has.
const nextTurn = new MessageChannel();
nextTurn.port1.onmessage = () => {
  if (playing) pump();
};

function schedule(milliseconds) {
  if (!playing || playing.scheduled) return;
  playing.scheduled = true;
  if (milliseconds === 0) {
    nextTurn.port2.postMessage(null);
    return;
  }
  const current = playing;
  setTimeout(() => {
    if (playing === current) pump();
  }, milliseconds);
}

function play({ session, fromPosition, loop }) {
  studio.stop();
  const started = performance.now();
  const startFrame = studio.play(fromPosition, loop);
  built(LANE_BUILD_PARKED, performance.now() - started);
  studio.startPlaying();
  playing = {
    session,
    startFrame,
    sentFrame: startFrame,
    report: null,
    drained: false,
    drainReported: false,
    history: new Array(BLOCK_HISTORY),
    historyAt: 0,
    scheduled: false,
    laneWaitFrame: null, // where the stream waits for a loop's lane
  };
  resetStats();
  worklet.postMessage({ type: 'start', session, frame: startFrame });
  post({ type: 'started', session, frame: startFrame, leadSeconds: steadyLead.seconds(now()) });
  pump();
}

function fromWorklet(message) {
  if (message.type !== 'position') return;
  const ranDry = message.dryRuns > workletDryRuns;
  workletDryRuns = message.dryRuns;
  if (!playing || message.session !== playing.session) return;
  // A dry run found late: the lead had come down to nothing. One where a
  // loop's pass waits for its lane says nothing of the machine.
  if (ranDry && message.frame !== playing.laneWaitFrame) leadFound(0);
  // Sent when the worklet was there, which may be well before a long step let
  // the worker read it: taken as now, the lead would seem that much longer.
  playing.report = { frame: message.frame, sounding: message.sounding, at: Math.min(now(), message.postedAt) };
  schedule(0);
}

function renderWave() {
  studio.waveStart();
  const header = studio.waveHeader();
  const file = new Uint8Array(header.length + 4 * studio.songFrames);
  file.set(header);
  const blockBytes = 4 * studio.blockFrames;
  for (let at = header.length, block = 1; studio.waveBlock(); at += blockBytes, ++block) {
    const pcm = studio.pcmFrames();
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, blockBytes), at);
    if (block % WAVE_CHUNK_BLOCKS === 0) post({ type: 'wave-progress', fraction: (at + blockBytes) / file.length });
  }
  post({ type: 'wave', file }, [file.buffer]);
}

self.onmessage = ({ data }) => {
  try {
    if (data.type === 'open') {
      load(data.wasmBytes, data.files);
      compile(0);
    } else if (data.type === 'worklet') {
      worklet = data.port;
      worklet.onmessage = ({ data: message }) => fromWorklet(message);
    } else if (data.type === 'edit') {
      for (const [path, text] of Object.entries(data.files)) studio.setFile(path, text);
      compile(data.saved);
      if (playing) schedule(0);
    } else if (data.type === 'play') {
      play(data);
    } else if (data.type === 'stop') {
      studio.stop();
      playing = null;
    } else if (data.type === 'wave') {
      load(data.wasmBytes, data.files);
      const { diagnostics } = studio.compile();
      if (diagnostics.length > 0) throw new Error(`the song has ${diagnostics.length} error(s)`);
      renderWave();
    }
  } catch (failure) {
    post({ type: 'failed', message: String(failure.message ?? failure) });
  }
};
