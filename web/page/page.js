// The page: loads the song's module and timeline, and ties together its
// parts: the background render, playback with pause, seek and volume, the
// timeline, the meters, the download, the keyboard and the media keys.
import { AnalysisView } from './analysis_view.js';
import { DownloadLink } from './download_link.js';
import { MediaSessionControls } from './media_session.js';
import { Playback } from './playback.js';
import { RenderedSong } from './rendered_song.js';
import { SongModule } from './song_module.js';
import { Timeline, formatTime } from './timeline.js';

const element = (id) => document.getElementById(id);
const player = element('player');
const playButton = element('play');
const status = element('status');
const VOLUME_KEY = 'nightjar-volume';

// The browser test asks for the first seconds the worklet plays after each
// start or seek (?capture=20) to compare them with the terminal player's
// music.wav.
const captureSeconds = Number(new URLSearchParams(location.search).get('capture')) || 0;

// Why this browser cannot play the song, in words for the visitor, or null.
function playbackProblem() {
  if (!window.isSecureContext) {
    return (
      'Browsers play audio worklets only on secure pages: open this page through ' +
      'scripts/web --serve (on localhost) or from an https server.'
    );
  }
  if (typeof AudioWorkletNode !== 'function' || !('audioWorklet' in BaseAudioContext.prototype)) {
    return 'This browser has no AudioWorklet, which plays the song: open the page in a current browser that has it.';
  }
  return null;
}

class SongPage {
  constructor(song, timeline, problem) {
    this.song = song;
    this.songSeconds = song.songFrames / song.sampleRate;
    showSongTitle(timeline);
    this.playback = new Playback(song, captureSeconds);
    this.timeline = new Timeline(
      {
        sections: element('sections'),
        bar: element('seek'),
        rendered: element('seek-rendered'),
        playhead: element('playhead'),
      },
      timeline.sections,
      this.songSeconds,
      (seconds, { play }) => this.seek(seconds, play),
    );
    this.analysis = null;
    this.ended = false;
    new DownloadLink(song, element('download'), element('download-label'));
    new MediaSessionControls(
      this.playback,
      {
        play: () => this.play(),
        pause: () => this.playback.pause(),
        seek: (seconds) => this.seek(seconds, false),
        previousSection: () => this.seekSection(-1),
        nextSection: () => this.seekSection(+1),
      },
      { title: element('song-title').textContent, artist: 'Nightjar' },
    );

    element('total').textContent = formatTime(Math.round(this.songSeconds));
    element('note').textContent =
      `Synthesizer and song: one ${Math.round(song.wasmBytes.byteLength / 1024)} KB WebAssembly module, ` +
      'no samples, nothing streamed.';
    this.listen();
    this.setUpVolume(element('volume'));
    this.showRendered();
    if (song.isComplete) this.showSpeed();
    if (problem) {
      this.problem = problem;
      player.dataset.state = 'unplayable';
      status.textContent = problem;
    } else {
      playButton.disabled = false;
      this.showState(
        song.isComplete
          ? 'Press Play: the song is already rendered in this browser.'
          : 'Press Play: the instruments take a moment to build.',
      );
    }
    this.showPosition = this.showPosition.bind(this);
    requestAnimationFrame(this.showPosition);
  }

  listen() {
    const { playback, song } = this;
    playButton.addEventListener('click', () => this.toggle());
    document.addEventListener('keydown', (event) => this.keyDown(event));
    playback.addEventListener('statechange', () => this.showState());
    playback.addEventListener('open', () => {
      this.analysis = new AnalysisView(playback.context, element('meter'), element('spectrum'));
      playback.node.connect(this.analysis.input);
    });
    playback.addEventListener('close', () => {
      this.analysis?.stop();
      this.analysis = null;
    });
    playback.addEventListener('ended', () => {
      this.ended = true;
      this.showState('The end. Play starts the song again.');
    });
    playback.addEventListener('failed', ({ detail }) =>
      this.showState(`The song stopped: ${sentence(detail)}. Play tries again.`),
    );
    playback.addEventListener('capture', ({ detail }) => {
      window.capturedPcm = detail.pcm;
      document.documentElement.dataset.captured = `${detail.startFrame}:${detail.pcm.length / 2}`;
    });
    song.addEventListener('progress', () => {
      this.showRendered();
      if (playback.state === 'waiting') this.showState();
    });
    song.addEventListener('complete', () => this.showSpeed());
    song.addEventListener('stored', () => {
      document.documentElement.dataset.songStored = 'true';
      this.showSpeed();
    });
    song.addEventListener('failed', ({ detail }) => {
      playback.pause();
      this.showState(`The song could not be rendered: ${sentence(detail)}. Play tries again.`);
    });
  }

  toggle() {
    if (this.problem) return;
    if (this.playback.wanted) this.playback.pause();
    else this.play();
  }

  play() {
    this.ended = false;
    this.playback.play().catch((failure) => {
      console.error(failure);
      this.showState(`The song could not start: ${sentence(failure.message)}. Play tries again.`);
    });
  }

  seek(seconds, play) {
    this.ended = false;
    this.playback.seek(seconds);
    // Shown at once, so that the next key steps on from the new position.
    this.timeline.show(this.playback.seconds);
    if (play && !this.playback.wanted && !this.problem) this.play();
  }

  seekSection(step) {
    const { sections } = this.timeline;
    const here = Math.max(0, this.timeline.sectionAt(this.playback.seconds));
    const target = sections[Math.min(sections.length - 1, Math.max(0, here + step))];
    this.seek(target.start, false);
  }

  // Space plays and pauses wherever the keys are not typing text.
  keyDown(event) {
    if (event.key !== ' ' || event.ctrlKey || event.altKey || event.metaKey) return;
    const target = event.target;
    const typing =
      target.isContentEditable ||
      target.tagName === 'TEXTAREA' ||
      target.tagName === 'SELECT' ||
      (target.tagName === 'INPUT' && !['range', 'checkbox', 'radio', 'button'].includes(target.type));
    if (typing) return;
    // Also keeps a focused button from clicking itself on the key's release.
    event.preventDefault();
    if (!event.repeat) this.toggle();
  }

  setUpVolume(slider) {
    const stored = Number(localStorage.getItem(VOLUME_KEY));
    if (localStorage.getItem(VOLUME_KEY) !== null && stored >= 0 && stored <= 1) slider.value = String(100 * stored);
    const apply = () => {
      const volume = Number(slider.value) / 100;
      this.playback.setVolume(volume);
      localStorage.setItem(VOLUME_KEY, String(volume));
    };
    slider.addEventListener('input', apply);
    this.playback.setVolume(Number(slider.value) / 100);
  }

  // `message` replaces the status line; without one it says what the state means.
  showState(message) {
    const state = this.playback.state;
    player.dataset.state = state;
    setText(element('play-label'), state === 'paused' ? 'Play' : 'Pause');
    const text = message ?? this.stateMessage(state);
    if (text) setText(status, text);
  }

  stateMessage(state) {
    if (state === 'waiting') {
      if (this.song.renderedFrames === 0) return 'Building the instruments and their wavetables…';
      if (this.song.renderedFrames < this.playback.frame)
        return `Rendering ahead to ${formatTime(this.playback.seconds)}…`;
      if (this.song.renderedFrames === this.playback.frame) return 'Waiting for the render to catch up…';
      return null;
    }
    if (state === 'playing') return 'Playing.';
    if (this.ended) return null;
    return this.playback.started ? 'Paused. Play goes on from here.' : null;
  }

  showRendered() {
    this.timeline.showRendered(this.song.renderedFrames / this.song.songFrames);
    document.documentElement.dataset.songSource = this.song.source;
    document.documentElement.dataset.renderedFrames = String(this.song.renderedFrames);
  }

  showSpeed() {
    const speed = element('speed');
    if (this.song.source === 'storage') {
      speed.textContent = 'Rendered on an earlier visit and kept in this browser.';
      return;
    }
    const factor = this.song.realTimeFactor;
    speed.dataset.realTimeFactor = factor.toFixed(2);
    speed.textContent =
      `Rendered in the background at ${factor.toFixed(1)}× real time` +
      `${document.documentElement.dataset.songStored ? ', and kept in this browser for the next visit' : ''}.`;
  }

  showPosition() {
    const seconds = this.playback.seconds;
    // Text is only touched when it changes: every change costs a layout.
    setText(element('elapsed'), formatTime(seconds));
    setText(element('section-name'), this.timeline.show(seconds) || '\u00a0');
    requestAnimationFrame(this.showPosition);
  }
}

// A browser's message as part of a sentence of ours.
function sentence(message) {
  return String(message).replace(/\.$/, '');
}

// The page is built around whichever song folder the build was given: a
// song that names itself replaces the title and description in the markup.
function showSongTitle({ title, description }) {
  if (!title) return;
  document.title = `Nightjar — ${title}`;
  element('song-title').textContent = title;
  element('song-description').textContent = description;
}

function setText(target, text) {
  if (target.textContent !== text) target.textContent = text;
}

async function fetchOk(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response;
}

async function start() {
  try {
    const [wasm, timeline] = await Promise.all([fetchOk('nightjar.wasm'), fetchOk('timeline.json')]);
    const wasmBytes = await wasm.arrayBuffer();
    const { songFrames, sampleRate } = await SongModule.load(wasmBytes);
    const song = await RenderedSong.open(wasmBytes, songFrames, sampleRate);
    new SongPage(song, await timeline.json(), playbackProblem());
  } catch (failure) {
    console.error(failure);
    player.dataset.state = 'failed';
    status.textContent = `The page could not load the song: ${failure.message}`;
  }
}

start();
