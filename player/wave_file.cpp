#include "player/wave_file.h"

#include <cstring>

namespace nightjar {

namespace {
std::uint32_t songDataBytes(const Sequencer& sequencer) {
  return static_cast<std::uint32_t>(sequencer.songBlocks()) * kBlockBytes;
}
}  // namespace

std::uint32_t waveImageBytes(const Sequencer& sequencer) { return kWaveHeaderBytes + songDataBytes(sequencer); }

std::vector<std::uint8_t> renderWaveImage(Sequencer& sequencer, const std::function<void(std::int32_t)>& blockDone) {
  std::vector<std::uint8_t> image = waveHeader(songDataBytes(sequencer));
  image.resize(waveImageBytes(sequencer));
  std::int16_t block[kBlockSamples];
  const std::int32_t songBlocks = sequencer.songBlocks();
  for (std::int32_t b = 0; b < songBlocks; ++b) {
    sequencer.renderBlock(block);
    // Little-endian samples, the file's byte order.
    std::memcpy(&image[kWaveHeaderBytes + static_cast<std::size_t>(b) * kBlockBytes], block, kBlockBytes);
    if (blockDone) blockDone(b + 1);
  }
  return image;
}

std::string writeWaveFile(BlockSource& source, std::int32_t songBlocks, AtomicFileWriter& file,
                          StopCheck stopRequested) {
  if (!file.failure().empty()) return file.failure();
  const std::vector<std::uint8_t> header = waveHeader(static_cast<std::uint32_t>(songBlocks) * kBlockBytes);
  file.write(header.data(), header.size());
  // Whole blocks gathered into one write each, so the file costs a system
  // call per 64 blocks rather than per block.
  constexpr std::int32_t kBlocksPerWrite = 64;
  std::int16_t pending[kBlocksPerWrite * kBlockSamples];
  const auto stopped = [stopRequested] { return stopRequested != nullptr && stopRequested(); };
  for (std::int32_t b = 0; b < songBlocks && file.failure().empty(); b += kBlocksPerWrite) {
    if (stopped()) return kWaveFileStopped;
    const std::int32_t blocks = songBlocks - b < kBlocksPerWrite ? songBlocks - b : kBlocksPerWrite;
    for (std::int32_t k = 0; k < blocks; ++k) source.renderBlock(pending + k * kBlockSamples);
    // Little-endian samples, the file's byte order.
    file.write(pending, static_cast<std::size_t>(blocks) * kBlockBytes);
  }
  // A stop during the last blocks still keeps the old file.
  return stopped() ? kWaveFileStopped : file.commit();
}

}  // namespace nightjar
