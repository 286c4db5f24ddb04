// Renders the whole song into the bytes of music.wav away from the page's
// main thread: the same 44-byte header and 16-bit frames as the terminal
// player's file.
import { SongModule } from './song_module.js';

const HEADER_BYTES = 44;
const PROGRESS_BLOCKS = 256;

function writeHeader(view, dataBytes) {
  const text = (at, word) => [...word].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, dataBytes + HEADER_BYTES - 8, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 2, true); // channels
  view.setUint32(24, 44100, true);
  view.setUint32(28, 176400, true); // bytes per second
  view.setUint16(32, 4, true); // bytes per frame
  view.setUint16(34, 16, true); // bits per sample
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
}

self.onmessage = ({ data: { wasmBytes } }) => {
  const song = SongModule.fromBytes(wasmBytes);
  song.create();
  const blockBytes = 4 * song.blockFrames;
  const file = new Uint8Array(HEADER_BYTES + 4 * song.songFrames);
  writeHeader(new DataView(file.buffer), 4 * song.songFrames);
  const start = performance.now();
  for (let at = HEADER_BYTES, block = 1; song.renderBlock(); at += blockBytes, ++block) {
    // Samples are little-endian in memory, as in the file.
    const pcm = song.pcmFrames();
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, blockBytes), at);
    if (block % PROGRESS_BLOCKS === 0) self.postMessage({ type: 'progress', fraction: (at - HEADER_BYTES) / (file.length - HEADER_BYTES) });
  }
  const seconds = (performance.now() - start) / 1000;
  self.postMessage({ type: 'done', file: file.buffer, realTimeFactor: song.songFrames / 44100 / seconds }, [file.buffer]);
};
