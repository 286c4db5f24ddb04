// Renders the whole song into the bytes of music.wav away from the page's
// main thread: the module's own header and 16-bit frames, as in the terminal
// player's file.
import { SongModule } from './song_module.js';

const PROGRESS_BLOCKS = 256;

self.onmessage = ({ data: { wasmBytes } }) => {
  const song = SongModule.fromBytes(wasmBytes);
  song.create();
  const header = song.waveHeader();
  const blockBytes = song.pcmFrames().byteLength;
  const file = new Uint8Array(header.length + (blockBytes / song.blockFrames) * song.songFrames);
  file.set(header);
  const start = performance.now();
  for (let at = header.length, block = 1; song.renderBlock(); at += blockBytes, ++block) {
    // Samples are little-endian in memory, as in the file.
    const pcm = song.pcmFrames();
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, blockBytes), at);
    if (block % PROGRESS_BLOCKS === 0) self.postMessage({ type: 'progress', fraction: (at - header.length) / (file.length - header.length) });
  }
  const seconds = (performance.now() - start) / 1000;
  self.postMessage({ type: 'done', file: file.buffer, realTimeFactor: song.songFrames / song.sampleRate / seconds }, [file.buffer]);
};
