// The studio's WebAssembly module (studio.wasm), instantiated without glue:
// the song compiler and the live engine, driven from one worker's thread.
// Text goes in as UTF-8 through the module's input buffer and comes back
// as JSON from its output.

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The module's few system calls: none of them is made for the song, but
// the C library links them in.
function systemImports(memory) {
  const zeros = (...pointers) => {
    const view = new DataView(memory().buffer);
    pointers.forEach((pointer) => view.setUint32(pointer, 0, true));
    return 0;
  };
  return {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`the studio module exited with status ${code}`);
      },
      fd_write: () => 0,
      fd_close: () => 0,
      fd_seek: () => 0,
      environ_sizes_get: (count, bytes) => zeros(count, bytes),
      environ_get: () => 0,
    },
  };
}

export const STEP_IDLE = 0;
export const STEP_WORKING = 1;
export const STEP_WAITING = 2;
export const LANE_BUILD_NONE = 0;
export const LANE_BUILD_PARKED = 1;
export const LANE_BUILD_CATCH_UP = 2;
export const LANE_BUILD_SAVED_START = 3;
export const LANE_BUILD_RETURN_TO_START = 4;

export class StudioModule {
  // Compiles synchronously, as a worker may; `bytes` is the module file.
  static fromBytes(bytes) {
    let exports = null;
    const instance = new WebAssembly.Instance(
      new WebAssembly.Module(bytes),
      systemImports(() => exports.memory),
    );
    exports = instance.exports;
    return new StudioModule(exports);
  }

  constructor(exports) {
    this.exports = exports;
    exports._initialize();
    this.blockFrames = exports.blockFrames();
    this.sampleRate = exports.sampleRate();
  }

  // Puts strings one after another into the input buffer; returns their byte lengths.
  input(...texts) {
    const encoded = texts.map((text) => encoder.encode(text));
    const total = encoded.reduce((sum, bytes) => sum + bytes.length, 0);
    const at = this.exports.inputBuffer(total);
    const memory = new Uint8Array(this.exports.memory.buffer, at, total);
    let offset = 0;
    for (const bytes of encoded) {
      memory.set(bytes, offset);
      offset += bytes.length;
    }
    return encoded.map((bytes) => bytes.length);
  }

  output() {
    const bytes = new Uint8Array(this.exports.memory.buffer, this.exports.outputText(), this.exports.outputBytes());
    return JSON.parse(decoder.decode(bytes));
  }

  setFile(path, text) {
    this.exports.setFile(...this.input(path, text));
  }

  // Compiles the files: {diagnostics, version, timeline} (the last two only
  // when it compiled). A playing session takes the new version.
  compile(savedMilliseconds = 0) {
    this.exports.compile(savedMilliseconds);
    return this.output();
  }

  // Builds the instruments; returns the song frame playback starts at,
  // which startPlaying() renders up to.
  play(fromPosition, loop) {
    return this.exports.play(fromPosition, loop ? loop.firstPosition : -1, loop ? loop.lastPosition : -1);
  }

  startPlaying() {
    this.exports.startPlaying();
  }

  stop() {
    this.exports.stop();
  }

  // The next block into pcmFrames(); false once the song has ended.
  renderBlock() {
    return this.exports.renderBlock() !== 0;
  }

  // Whether the loop's pass has ended before the lane to jump back with is
  // ready: the next block would be silence.
  jumpPending() {
    return this.exports.jumpPending() !== 0;
  }

  // The song frame of the next block to be mixed.
  playFrame() {
    return this.exports.playFrame();
  }

  // One piece of the studio's work: its state and the edits heard since the last step.
  step(nowMilliseconds) {
    const state = this.exports.step(nowMilliseconds);
    return { state, heard: this.exports.outputBytes() > 2 ? this.output() : [] };
  }

  // The long step the next step takes (LANE_BUILD_*), if any.
  laneBuiltNext() {
    return this.exports.laneBuiltNext();
  }

  waveStart() {
    this.exports.waveStart();
  }

  waveBlock() {
    return this.exports.waveBlock() !== 0;
  }

  get songFrames() {
    return this.exports.songFrames();
  }

  waveHeader() {
    return new Uint8Array(
      this.exports.memory.buffer,
      this.exports.waveHeader(),
      this.exports.waveHeaderBytes(),
    ).slice();
  }

  // A view of the last block, made afresh because memory growth detaches old ones.
  pcmFrames() {
    return new Int16Array(this.exports.memory.buffer, this.exports.pcmFrames(), 2 * this.blockFrames);
  }
}
