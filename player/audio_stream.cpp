#include "player/audio_stream.h"

#include <cstring>
#include <limits>

#include "platform/sleep.h"
#include "player/wave_file.h"

namespace nightjar {

namespace {
// A lost buffer is given this long to come back before playback gives up.
constexpr int kRecoveryAttempts = 10000;
constexpr unsigned kRecoveryPauseMilliseconds = 1;
}  // namespace

bool AudioStream::lockWithRecovery(std::uint32_t bytes, LockedRegions& regions) {
  for (int attempt = 0; attempt < kRecoveryAttempts; ++attempt) {
    if (device_.lock(writePosition_, bytes, regions)) return true;
    device_.restore();
    device_.play();
    sleepMilliseconds(kRecoveryPauseMilliseconds);
  }
  return false;
}

void AudioStream::renderInto(std::uint8_t* region, std::uint32_t bytes) {
  std::int16_t block[2 * kBlockFrames];
  for (std::uint32_t offset = 0; offset + kBlockBytes <= bytes; offset += kBlockBytes) {
    sequencer_.renderBlock(block);
    std::memcpy(region + offset, block, kBlockBytes);
  }
}

bool AudioStream::streamAudio(std::uint32_t byteLimit) {
  const std::uint32_t limit = byteLimit == 0 ? std::numeric_limits<std::uint32_t>::max() : byteLimit;
  std::uint32_t play = 0;
  if (!device_.playCursor(play)) play = 0;
  std::uint32_t freeBytes = writePosition_ < play ? play - writePosition_ - 1
                                                  : play - writePosition_ + (AudioDevice::kRingBytes - 1);
  freeBytes = freeBytes < limit ? freeBytes : limit;
  freeBytes -= freeBytes % kBlockBytes;
  if (freeBytes == 0) return true;

  LockedRegions regions;
  if (!lockWithRecovery(freeBytes, regions)) return false;
  renderInto(regions.first, regions.firstBytes);
  renderInto(regions.second, regions.secondBytes);
  device_.unlock(regions);
  writePosition_ += freeBytes;
  if (writePosition_ >= AudioDevice::kRingBytes) writePosition_ -= AudioDevice::kRingBytes;
  return true;
}

}  // namespace nightjar
