// The live level meter and spectrum, drawn from AnalyserNodes on the song's
// output: peak and RMS bars per channel, and a log-frequency spectrum with
// the waveform traced across it.

const METER_FLOOR_DB = -60;
const PEAK_HOLD_SECONDS = 1.2;
const PEAK_FALL_DB_PER_SECOND = 20;
const LOWEST_HZ = 30;
const HIGHEST_HZ = 20000;
const SPECTRUM_FLOOR_DB = -100;
const SPECTRUM_CEILING_DB = -10;
// Where the visitor asks for less motion, the spectrum is redrawn this seldom.
const REDUCED_MOTION_REDRAW_SECONDS = 1;
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

function decibels(linear) {
  return linear > 0 ? 20 * Math.log10(linear) : -Infinity;
}

function meterFraction(db) {
  return Math.min(1, Math.max(0, (db - METER_FLOOR_DB) / -METER_FLOOR_DB));
}

class ChannelMeter {
  constructor(analyser, fill, peakMark) {
    this.analyser = analyser;
    this.samples = new Float32Array(analyser.fftSize);
    this.fill = fill;
    this.peakMark = peakMark;
    this.heldDb = -Infinity;
    this.heldAt = 0;
  }

  // Draws the channel and returns its peak, linear.
  update(now) {
    this.analyser.getFloatTimeDomainData(this.samples);
    let peak = 0;
    let sumOfSquares = 0;
    for (const x of this.samples) {
      peak = Math.max(peak, Math.abs(x));
      sumOfSquares += x * x;
    }
    const peakDb = decibels(peak);
    const rmsDb = decibels(Math.sqrt(sumOfSquares / this.samples.length));
    if (peakDb >= this.heldDb) {
      this.heldDb = peakDb;
      this.heldAt = now;
    } else if (now - this.heldAt > PEAK_HOLD_SECONDS) {
      this.heldDb -= PEAK_FALL_DB_PER_SECOND * (now - this.heldAt - PEAK_HOLD_SECONDS);
      this.heldAt = now - PEAK_HOLD_SECONDS;
    }
    this.fill.style.transform = `scaleX(${meterFraction(rmsDb)})`;
    this.peakMark.style.left = `${100 * meterFraction(this.heldDb)}%`;
    this.peakMark.style.opacity = this.heldDb > METER_FLOOR_DB ? '1' : '0';
    return peak;
  }
}

export class AnalysisView {
  // What is connected to `input` is shown.
  constructor(context, meter, spectrumCanvas) {
    this.meter = meter;
    this.canvas = spectrumCanvas;
    this.drawing = spectrumCanvas.getContext('2d');
    this.input = new GainNode(context);
    const splitter = new ChannelSplitterNode(context, { numberOfOutputs: 2 });
    this.input.connect(splitter);
    const channelAnalyser = (output) => {
      const analyser = new AnalyserNode(context, { fftSize: 2048 });
      splitter.connect(analyser, output);
      return analyser;
    };
    this.channels = [
      new ChannelMeter(channelAnalyser(0), meter.querySelector('#meter-left'), meter.querySelector('#peak-left')),
      new ChannelMeter(channelAnalyser(1), meter.querySelector('#meter-right'), meter.querySelector('#peak-right')),
    ];
    this.spectrum = new AnalyserNode(context, { fftSize: 8192, smoothingTimeConstant: 0.78 });
    this.input.connect(this.spectrum);
    this.bins = new Float32Array(this.spectrum.frequencyBinCount);
    this.wave = new Float32Array(2048);
    this.sampleRate = context.sampleRate;
    this.context = context;
    this.drawnAt = -Infinity;
    this.frame = this.frame.bind(this);
    this.nextFrame = requestAnimationFrame(this.frame);
  }

  // For a context that is closing: nothing more to show.
  stop() {
    cancelAnimationFrame(this.nextFrame);
  }

  frame() {
    const now = this.context.currentTime;
    const level = Math.max(...this.channels.map((channel) => channel.update(now)));
    // The peak of the latest frames; the browser test reads it to hear silence.
    this.meter.dataset.level = String(level);
    // Silence is drawn once, then left alone until sound returns.
    const silent = level === 0 && this.channels.every((channel) => !(channel.heldDb > METER_FLOOR_DB));
    const due = !reducedMotion.matches || now - this.drawnAt >= REDUCED_MOTION_REDRAW_SECONDS;
    if ((!silent && due) || (silent && !this.drawnSilent)) {
      this.drawSpectrum();
      this.drawnAt = now;
    }
    this.drawnSilent = silent;
    this.nextFrame = requestAnimationFrame(this.frame);
  }

  fitCanvas() {
    const scale = window.devicePixelRatio || 1;
    const width = Math.round(this.canvas.clientWidth * scale);
    const height = Math.round(this.canvas.clientHeight * scale);
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    return { width, height, scale };
  }

  drawSpectrum() {
    const { width, height, scale } = this.fitCanvas();
    const g = this.drawing;
    g.clearRect(0, 0, width, height);
    this.drawGrid(width, height, scale);

    this.spectrum.getFloatFrequencyData(this.bins);
    const hzPerBin = this.sampleRate / this.spectrum.fftSize;
    const logSpan = Math.log(HIGHEST_HZ / LOWEST_HZ);
    const yOf = (db) =>
      height * (1 - Math.min(1, Math.max(0, (db - SPECTRUM_FLOOR_DB) / (SPECTRUM_CEILING_DB - SPECTRUM_FLOOR_DB))));
    g.beginPath();
    g.moveTo(0, height);
    // One point per pixel column: the loudest bin the column covers, or
    // where a bin is wider than the column, a line between bin centres.
    for (let x = 0; x <= width; x += scale) {
      const lowBin = (LOWEST_HZ * Math.exp((x / width) * logSpan)) / hzPerBin;
      const highBin = Math.min(
        this.bins.length - 1,
        (LOWEST_HZ * Math.exp(((x + scale) / width) * logSpan)) / hzPerBin,
      );
      let db = -Infinity;
      if (highBin - lowBin < 1) {
        const below = Math.floor(lowBin);
        const along = lowBin - below;
        db = (1 - along) * this.bins[below] + along * this.bins[Math.min(below + 1, this.bins.length - 1)];
      } else {
        for (let bin = Math.ceil(lowBin); bin <= highBin; ++bin) db = Math.max(db, this.bins[bin]);
      }
      g.lineTo(x, yOf(db));
    }
    g.lineTo(width, height);
    g.closePath();
    const fill = g.createLinearGradient(0, 0, 0, height);
    fill.addColorStop(0, 'rgba(255, 176, 102, 0.95)');
    fill.addColorStop(0.45, 'rgba(232, 93, 140, 0.75)');
    fill.addColorStop(1, 'rgba(104, 76, 201, 0.15)');
    g.fillStyle = fill;
    g.fill();

    this.spectrum.getFloatTimeDomainData(this.wave);
    g.beginPath();
    for (let i = 0; i < this.wave.length; ++i) {
      const x = (i / (this.wave.length - 1)) * width;
      const y = height * (0.5 - 0.42 * this.wave[i]);
      if (i === 0) g.moveTo(x, y);
      else g.lineTo(x, y);
    }
    g.strokeStyle = 'rgba(240, 236, 255, 0.55)';
    g.lineWidth = 1.25 * scale;
    g.stroke();
  }

  drawGrid(width, height, scale) {
    const g = this.drawing;
    g.strokeStyle = 'rgba(255, 255, 255, 0.07)';
    g.fillStyle = 'rgba(230, 225, 255, 0.7)';
    g.lineWidth = scale;
    g.font = `${11 * scale}px system-ui, sans-serif`;
    for (const [hz, label] of [
      [100, '100 Hz'],
      [1000, '1 kHz'],
      [10000, '10 kHz'],
    ]) {
      const x = (width * Math.log(hz / LOWEST_HZ)) / Math.log(HIGHEST_HZ / LOWEST_HZ);
      g.beginPath();
      g.moveTo(x, 0);
      g.lineTo(x, height);
      g.stroke();
      g.fillText(label, x + 4 * scale, height - 6 * scale);
    }
  }
}
