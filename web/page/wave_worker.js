// Renders the whole song into the bytes of music.wav away from the page's
// main thread and the audio thread: the same 44-byte header and 16-bit frames
// as the terminal player's file. The frames go to the page as they are
// rendered, so that it can play them long before the file is done.
import { SongModule } from './song_module.js';

const HEADER_BYTES = 44;
// About a third of a second: the page hears of new frames often enough to
// start playing soon, without a message per block.
const CHUNK_BLOCKS = 64;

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
  const buildStart = performance.now();
  song.create();
  self.postMessage({ type: 'built', seconds: (performance.now() - buildStart) / 1000 });
  const blockBytes = 4 * song.blockFrames;
  const file = new Uint8Array(HEADER_BYTES + 4 * song.songFrames);
  writeHeader(new DataView(file.buffer), 4 * song.songFrames);
  const start = performance.now();
  let chunkStart = HEADER_BYTES;
  const postChunk = (end) => {
    // A copy: the file itself stays here until it is complete.
    const frames = file.slice(chunkStart, end).buffer;
    self.postMessage({ type: 'frames', frame: (chunkStart - HEADER_BYTES) / 4, frames }, [frames]);
    chunkStart = end;
  };
  for (let at = HEADER_BYTES, block = 1; song.renderBlock(); at += blockBytes, ++block) {
    // Samples are little-endian in memory, as in the file.
    const pcm = song.pcmFrames();
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, blockBytes), at);
    if (block % CHUNK_BLOCKS === 0) postChunk(at + blockBytes);
  }
  if (chunkStart < file.length) postChunk(file.length);
  const seconds = (performance.now() - start) / 1000;
  self.postMessage({ type: 'done', file: file.buffer, realTimeFactor: song.songFrames / 44100 / seconds }, [
    file.buffer,
  ]);
};
