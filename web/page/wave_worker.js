// Renders the whole song into the bytes of music.wav away from the page's
// main thread and the audio thread: the terminal player's header, which the
// song module hands over, and the same 16-bit frames. The frames go to the
// page as they are rendered, so that it can play them long before the file is done.
import { SongModule } from './song_module.js';

// About a third of a second: the page hears of new frames often enough to
// start playing soon, without a message per block.
const CHUNK_BLOCKS = 64;

self.onmessage = ({ data: { wasmBytes } }) => {
  const song = SongModule.fromBytes(wasmBytes);
  const buildStart = performance.now();
  song.create();
  self.postMessage({ type: 'built', seconds: (performance.now() - buildStart) / 1000 });
  const blockBytes = 4 * song.blockFrames;
  const header = song.waveHeader();
  const file = new Uint8Array(header.length + 4 * song.songFrames);
  file.set(header);
  const start = performance.now();
  let chunkStart = header.length;
  const postChunk = (end) => {
    // A copy: the file itself stays here until it is complete.
    const frames = file.slice(chunkStart, end).buffer;
    self.postMessage({ type: 'frames', frame: (chunkStart - header.length) / 4, frames }, [frames]);
    chunkStart = end;
  };
  for (let at = header.length, block = 1; song.renderBlock(); at += blockBytes, ++block) {
    // Samples are little-endian in memory, as in the file.
    const pcm = song.pcmFrames();
    file.set(new Uint8Array(pcm.buffer, pcm.byteOffset, blockBytes), at);
    if (block % CHUNK_BLOCKS === 0) postChunk(at + blockBytes);
  }
  if (chunkStart < file.length) postChunk(file.length);
  const seconds = (performance.now() - start) / 1000;
  self.postMessage({ type: 'done', file: file.buffer, realTimeFactor: song.songFrames / song.sampleRate / seconds }, [
    file.buffer,
  ]);
};
