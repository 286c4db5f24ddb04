#include "player/audio_stream.h"

#include <cstring>
#include <limits>

#include "platform/sleep.h"
#include "player/wave_file.h"

namespace nightjar {

namespace {
constexpr unsigned kRecoveryPauseMilliseconds = 10;
constexpr unsigned kDrainPollMilliseconds = 2;
constexpr std::uint32_t kRingMask = AudioDevice::kRingBytes - 1;
// About a fifth of a second of audio.
constexpr std::uint32_t kPublishBytes = 32 * kBlockBytes;
}  // namespace

// A lost device is restored and restarted until the attempt succeeds.
template <typename Attempt>
bool AudioStream::withRecovery(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + recoveryTime_;
  while (!attempt()) {
    if (stopRequested_() || std::chrono::steady_clock::now() >= deadline) return false;
    if (device_.restore()) device_.play();
    sleepMilliseconds(kRecoveryPauseMilliseconds);
  }
  return true;
}

// A cursor that cannot be read means the device is gone; reading it as 0
// would render over audio that is still waiting to be played.
bool AudioStream::readCursor(std::uint32_t& play) {
  return withRecovery([&] { return device_.playCursor(play); });
}

// The bytes from writePosition up to one byte before the play cursor, around
// the ring, at most `limit`, in whole blocks.
std::uint32_t AudioStream::freeBytes(std::uint32_t play, std::uint32_t limit) const {
  std::uint32_t bytes = writePosition_ < play ? play - writePosition_ - 1
                                              : play - writePosition_ + (AudioDevice::kRingBytes - 1);
  bytes = bytes < limit ? bytes : limit;
  return bytes - bytes % kBlockBytes;
}

std::uint32_t AudioStream::pendingBytes(std::uint32_t play) const { return (writePosition_ - play) & kRingMask; }

std::uint32_t AudioStream::renderInto(std::uint8_t* region, std::uint32_t bytes) {
  std::int16_t block[2 * kBlockFrames];
  std::uint32_t rendered = 0;
  while (rendered + kBlockBytes <= bytes && !stopRequested_()) {
    source_.renderBlock(block);
    std::memcpy(region + rendered, block, kBlockBytes);
    rendered += kBlockBytes;
  }
  return rendered;
}

bool AudioStream::streamAudio(std::uint32_t byteLimit) {
  const std::uint32_t limit = byteLimit == 0 ? std::numeric_limits<std::uint32_t>::max() : byteLimit;
  std::uint32_t play = 0;
  if (!readCursor(play)) return false;
  std::uint32_t bytes = freeBytes(play, limit);
  // The ring is handed over in chunks so the device can play each one as soon
  // as it is rendered: filling the whole ring takes the renderer longer than
  // the pre-filled audio lasts.
  while (bytes > 0 && !stopRequested_()) {
    const std::uint32_t chunk = bytes < kPublishBytes ? bytes : kPublishBytes;
    LockedRegions regions;
    if (!withRecovery([&] { return device_.lock(writePosition_, chunk, regions); })) return false;
    const std::uint32_t lockedFirst = regions.firstBytes;
    regions.firstBytes = renderInto(regions.first, regions.firstBytes);
    regions.secondBytes = regions.firstBytes == lockedFirst ? renderInto(regions.second, regions.secondBytes) : 0;
    device_.unlock(regions);
    const std::uint32_t written = regions.firstBytes + regions.secondBytes;
    writePosition_ = (writePosition_ + written) & kRingMask;
    if (written < chunk) break;
    bytes -= chunk;
  }
  return true;
}

bool AudioStream::streamAhead(std::uint32_t leadBytes) {
  std::uint32_t play = 0;
  if (!readCursor(play)) return false;
  const std::uint32_t pending = pendingBytes(play);
  return pending >= leadBytes || streamAudio(leadBytes - pending);
}

bool AudioStream::drain(std::chrono::milliseconds limit) {
  std::uint32_t play = 0;
  if (!readCursor(play)) return false;
  const std::uint32_t silence = freeBytes(play, std::numeric_limits<std::uint32_t>::max());
  if (silence > 0) {
    LockedRegions regions;
    if (!withRecovery([&] { return device_.lock(writePosition_, silence, regions); })) return false;
    std::memset(regions.first, 0, regions.firstBytes);
    if (regions.secondBytes > 0) std::memset(regions.second, 0, regions.secondBytes);
    device_.unlock(regions);
  }

  // The pending bytes shrink as the device plays; once they grow, the cursor
  // has gone past the last block into the silence.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::uint32_t pending = pendingBytes(play);
  while (pending > 0 && !stopRequested_() && std::chrono::steady_clock::now() < deadline) {
    sleepMilliseconds(kDrainPollMilliseconds);
    if (!readCursor(play)) return false;
    const std::uint32_t left = pendingBytes(play);
    if (left > pending) break;
    pending = left;
  }
  return true;
}

}  // namespace nightjar
