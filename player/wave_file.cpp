#include "player/wave_file.h"

#include <cstring>


namespace nightjar {

namespace {
void putU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void putU32(std::uint8_t* at, std::uint32_t value) {
  putU16(at, static_cast<std::uint16_t>(value));
  putU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
}  // namespace

std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes) {
  std::vector<std::uint8_t> header(kWaveHeaderBytes);
  std::uint8_t* h = header.data();
  std::memcpy(h, "RIFF", 4);
  putU32(h + 4, dataBytes + kWaveHeaderBytes - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putU32(h + 16, 16);
  putU16(h + 20, 1);       // PCM
  putU16(h + 22, 2);       // channels
  putU32(h + 24, 44100);   // frames per second
  putU32(h + 28, 176400);  // bytes per second
  putU16(h + 32, 4);       // bytes per frame
  putU16(h + 34, 16);      // bits per sample
  std::memcpy(h + 36, "data", 4);
  putU32(h + 40, dataBytes);
  return header;
}

std::vector<std::uint8_t> renderWaveImage(Sequencer& sequencer, const std::function<void(std::int32_t)>& blockDone) {
  std::vector<std::uint8_t> image = waveHeader(kSongBlocks * kBlockBytes);
  image.resize(kWaveImageBytes);
  std::int16_t block[2 * kBlockFrames];
  for (std::int32_t b = 0; b < kSongBlocks; ++b) {
    sequencer.renderBlock(block);
    // Little-endian samples, the file's byte order.
    std::memcpy(&image[kWaveHeaderBytes + static_cast<std::size_t>(b) * kBlockBytes], block, kBlockBytes);
    if (blockDone) blockDone(b + 1);
  }
  return image;
}

std::string writeWaveFile(BlockSource& source, AtomicFileWriter& file, StopCheck stopRequested) {
  if (!file.failure().empty()) return file.failure();
  const std::vector<std::uint8_t> header = waveHeader(kSongBlocks * kBlockBytes);
  file.write(header.data(), header.size());
  // Whole blocks gathered into one write each, so the file costs a system
  // call per 64 blocks rather than per block.
  constexpr std::int32_t kBlocksPerWrite = 64;
  std::int16_t pending[kBlocksPerWrite * 2 * kBlockFrames];
  const auto stopped = [stopRequested] { return stopRequested != nullptr && stopRequested(); };
  for (std::int32_t b = 0; b < kSongBlocks && file.failure().empty(); b += kBlocksPerWrite) {
    if (stopped()) return kWaveFileStopped;
    const std::int32_t blocks = kSongBlocks - b < kBlocksPerWrite ? kSongBlocks - b : kBlocksPerWrite;
    for (std::int32_t k = 0; k < blocks; ++k) source.renderBlock(pending + k * 2 * kBlockFrames);
    // Little-endian samples, the file's byte order.
    file.write(pending, static_cast<std::size_t>(blocks) * kBlockBytes);
  }
  // A stop during the last blocks still keeps the old file.
  return stopped() ? kWaveFileStopped : file.commit();
}

}  // namespace nightjar
