// The page: loads the song's module and timeline, plays the song through an
// audio worklet with Play and Stop, shows where it is, and renders music.wav
// for download.
import { AnalysisView } from './analysis_view.js';
import { SongModule } from './song_module.js';
import { Timeline, formatTime } from './timeline.js';

const element = (id) => document.getElementById(id);
const player = element('player');
const playButton = element('play');
const status = element('status');

// The browser test asks for the first seconds the worklet renders (?capture=20)
// to compare them with the terminal player's music.wav.
const captureSeconds = Number(new URLSearchParams(location.search).get('capture')) || 0;

class SongPage {
  // The song's length and rate, which the module knows before it builds any
  // instrument.
  constructor(wasmBytes, { songFrames, sampleRate }, timeline) {
    this.wasmBytes = wasmBytes;
    this.sampleRate = sampleRate;
    this.songSeconds = songFrames / sampleRate;
    this.timeline = new Timeline(element('sections'), element('playhead'), timeline.sections, this.songSeconds);
    this.context = null;
    this.node = null;
    this.position = null;
    element('total').textContent = formatTime(Math.round(this.songSeconds));
    element('note').textContent =
      `Synthesizer and song: one ${Math.round(wasmBytes.byteLength / 1024)} KB WebAssembly module, ` +
      'no samples, nothing streamed.';
    playButton.addEventListener('click', () => {
      if (this.node) this.stop();
      else this.play().catch((failure) => {
        console.error(failure);
        this.stop(`The song could not start: ${failure.message}`);
      });
    });
    element('download').addEventListener('click', (event) => this.download(event));
    this.setState('stopped', 'Press Play: the instruments take a moment to build.');
    this.showPosition = this.showPosition.bind(this);
    requestAnimationFrame(this.showPosition);
  }

  setState(state, message) {
    player.dataset.state = state;
    element('play-label').textContent = state === 'stopped' ? 'Play' : 'Stop';
    playButton.disabled = state === 'building';
    if (message !== undefined) status.textContent = message;
  }

  async startAudio() {
    if (this.context) return;
    this.context = new AudioContext({ sampleRate: this.sampleRate, latencyHint: 'playback' });
    await this.context.audioWorklet.addModule('song_processor.js');
    this.analysis = new AnalysisView(this.context, element('meter'), element('spectrum'));
  }

  async play() {
    this.setState('building', 'Building the instruments and their wavetables…');
    await this.startAudio();
    await this.context.resume();
    const node = new AudioWorkletNode(this.context, 'nightjar-song', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: { wasmBytes: this.wasmBytes, captureSeconds },
    });
    node.port.onmessage = ({ data }) => this.heard(node, data);
    node.onprocessorerror = () => {
      console.error('The song stopped: its audio worklet failed.');
      this.stop('The song stopped: the audio worklet failed.');
    };
    node.connect(this.context.destination);
    node.connect(this.analysis.input);
    this.node = node;
    this.position = { seconds: 0, contextTime: this.context.currentTime };
  }

  heard(node, message) {
    if (node !== this.node) return;
    if (message.type === 'ready') {
      this.setState('playing', `Instruments built in ${message.buildSeconds.toFixed(1)} s.`);
    } else if (message.type === 'position') {
      this.position = { seconds: message.seconds, contextTime: message.contextTime };
      if (message.realTimeFactor > 0) this.showSpeed(message.realTimeFactor, 'audio worklet');
    } else if (message.type === 'capture') {
      window.capturedPcm = message.pcm;
      document.documentElement.dataset.captured = String(message.pcm.length / 2);
    } else if (message.type === 'ended') {
      this.stop('The end. Play starts the song again.');
    }
  }

  stop(message = 'Stopped. Play starts the song from the top.') {
    if (this.node) {
      this.node.port.postMessage('stop');
      this.node.disconnect();
      this.node = null;
    }
    this.position = null;
    this.setState('stopped', message);
  }

  showSpeed(factor, renderer) {
    const speed = element('speed');
    speed.dataset.realTimeFactor = factor.toFixed(2);
    speed.textContent = `Render speed: ${factor.toFixed(1)}× real time (${renderer})`;
  }

  // Between the worklet's reports the audio clock moves the playhead on.
  showPosition() {
    let seconds = 0;
    if (this.position && player.dataset.state === 'playing') {
      const since = Math.max(0, this.context.currentTime - this.position.contextTime);
      seconds = Math.min(this.songSeconds, this.position.seconds + Math.min(since, 0.25));
    }
    // Text is only touched when it changes: every change costs a layout.
    setText(element('elapsed'), formatTime(seconds));
    const section = this.timeline.show(this.position ? seconds : -1);
    setText(element('section-name'), section || '\u00a0');
    requestAnimationFrame(this.showPosition);
  }

  download(event) {
    const link = element('download');
    if (link.dataset.ready) return; // the file is rendered; the browser saves it
    event.preventDefault();
    if (this.rendering) return;
    this.rendering = true;
    const label = element('download-label');
    link.classList.add('rendering');
    label.textContent = 'Rendering music.wav… 0%';
    const worker = new Worker('wave_worker.js', { type: 'module' });
    worker.onerror = (failure) => {
      console.error(`Rendering music.wav failed: ${failure.message}`);
      label.textContent = 'Rendering failed';
      this.rendering = false;
    };
    worker.onmessage = ({ data }) => {
      if (data.type === 'progress') {
        label.textContent = `Rendering music.wav… ${Math.floor(100 * data.fraction)}%`;
        link.style.setProperty('--progress', String(data.fraction));
      } else if (data.type === 'done') {
        worker.terminate();
        link.href = URL.createObjectURL(new Blob([data.file], { type: 'audio/wav' }));
        link.dataset.ready = 'true';
        link.classList.remove('rendering');
        label.textContent = `Save music.wav (${(data.file.byteLength / 1e6).toFixed(1)} MB)`;
        this.showSpeed(data.realTimeFactor, 'music.wav worker');
        link.click();
      }
    };
    worker.postMessage({ wasmBytes: this.wasmBytes });
  }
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
    new SongPage(wasmBytes, await SongModule.load(wasmBytes), await timeline.json());
  } catch (failure) {
    console.error(failure);
    player.dataset.state = 'failed';
    status.textContent = `The page could not load the song: ${failure.message}`;
  }
}

start();
