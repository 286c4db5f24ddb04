// The song's WebAssembly module, instantiated from its bytes without any glue:
// the page reads the song's length and rate from it, the worker renders with it.

// The module imports a few system calls that the song never makes while it
// renders; they are answered here so that it can be instantiated at all.
const SYSTEM_IMPORTS = {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`the song module exited with status ${code}`);
    },
    fd_write() {
      return 0;
    },
    fd_close() {
      return 0;
    },
    fd_seek() {
      return 0;
    },
    // Read only to balance several threads, which the page never has.
    clock_time_get() {
      return 0;
    },
  },
};

export class SongModule {
  // Compiles synchronously, as a worker may; `bytes` is the module file.
  static fromBytes(bytes) {
    return new SongModule(new WebAssembly.Instance(new WebAssembly.Module(bytes), SYSTEM_IMPORTS));
  }

  // Compiles without holding up the page.
  static async load(bytes) {
    return new SongModule((await WebAssembly.instantiate(bytes, SYSTEM_IMPORTS)).instance);
  }

  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
    this.sampleRate = this.exports.sampleRate();
    this.blockFrames = this.exports.blockFrames();
    this.songFrames = this.exports.songFrames();
  }

  // The header of the song's music.wav, byte for byte the terminal player's.
  waveHeader() {
    // Asked for before the memory is read: the call may grow it, which detaches old views.
    const at = this.exports.waveHeader();
    return new Uint8Array(this.exports.memory.buffer, at, this.exports.waveHeaderBytes()).slice();
  }

  // Builds the instruments; takes a while, so it is not part of the constructor.
  create() {
    this.exports.create();
  }

  // Renders the next block; false once the song is over.
  renderBlock() {
    return this.exports.renderBlock() !== 0;
  }

  // A view of the last block, made afresh because memory growth detaches old ones.
  pcmFrames() {
    return new Int16Array(this.exports.memory.buffer, this.exports.pcmFrames(), 2 * this.blockFrames);
  }
}
