#include "player/audio_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/audio_format.h"
#include "platform/sleep.h"

namespace nightjar {

namespace {
constexpr unsigned kRecoveryPauseMilliseconds = 10;
constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();
// About a fifth of a second of audio.
constexpr std::uint32_t kPublishBytes = 32 * kBlockBytes;

// How long the device takes to play `bytes`, rounded up, between 1 ms and
// the longest idle sleep.
std::chrono::milliseconds playTime(std::uint32_t bytes) {
  const std::uint64_t milliseconds = (std::uint64_t{bytes} * 1000 + kBytesPerSecond - 1) / kBytesPerSecond;
  return std::chrono::milliseconds(std::clamp<std::uint64_t>(milliseconds, 1, kLongestIdleSleep.count()));
}

void sleepFor(std::chrono::milliseconds time) { sleepMilliseconds(static_cast<unsigned>(time.count())); }
}  // namespace

AudioStream::AudioStream(AudioDevice& device, BlockSource& source, StopCheck stopRequested,
                         std::chrono::milliseconds recoveryTime)
    : device_(device),
      source_(source),
      stopRequested_(stopRequested),
      recoveryTime_(recoveryTime),
      ringMask_(device.ringBytes() - 1) {}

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

// The bytes from `start` up to one byte before the play cursor, around the
// ring, at most `limit`, in whole blocks.
std::uint32_t AudioStream::freeBytesFrom(std::uint32_t start, std::uint32_t play, std::uint32_t limit) const {
  std::uint32_t bytes = (play - start - 1) & ringMask_;
  bytes = bytes < limit ? bytes : limit;
  return bytes - bytes % kBlockBytes;
}

std::uint32_t AudioStream::renderInto(std::uint8_t* region, std::uint32_t bytes) {
  std::int16_t block[kBlockSamples];
  std::uint32_t rendered = 0;
  while (rendered + kBlockBytes <= bytes && !stopRequested_()) {
    source_.renderBlock(block);
    std::memcpy(region + rendered, block, kBlockBytes);
    rendered += kBlockBytes;
  }
  return rendered;
}

bool AudioStream::streamAudio(std::uint32_t byteLimit) {
  const std::uint32_t limit = byteLimit == 0 ? kNoLimit : byteLimit;
  std::uint32_t play = 0;
  if (!readCursor(play)) return false;
  std::uint32_t bytes = freeBytesFrom(writePosition_, play, limit);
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
    writePosition_ = (writePosition_ + written) & ringMask_;
    if (written < chunk) break;
    bytes -= chunk;
  }
  return true;
}

bool AudioStream::streamAhead(std::uint32_t leadBytes) {
  std::uint32_t play = 0;
  if (!readCursor(play)) return false;
  const std::uint32_t pending = (writePosition_ - play) & ringMask_;
  return pending >= leadBytes || streamAudio(leadBytes - pending);
}

void AudioStream::waitForRoom() {
  std::uint32_t play = 0;
  // A lost device is the next streamAudio's to recover.
  const std::uint32_t room = device_.playCursor(play) ? freeBytesFrom(writePosition_, play, kNoLimit) : kNoLimit;
  sleepFor(playTime(room < kPublishBytes ? kPublishBytes - room : 0));
}

// Silence written up to the cursor in whole blocks, so the ring never holds
// audio from a lap before once the cursor reaches it.
bool AudioStream::silenceUpTo(std::uint32_t& silenceEnd, std::uint32_t play) {
  const std::uint32_t bytes = freeBytesFrom(silenceEnd, play, kNoLimit);
  if (bytes == 0) return true;
  LockedRegions regions;
  if (!withRecovery([&] { return device_.lock(silenceEnd, bytes, regions); })) return false;
  std::memset(regions.first, 0, regions.firstBytes);
  if (regions.secondBytes > 0) std::memset(regions.second, 0, regions.secondBytes);
  device_.unlock(regions);
  silenceEnd = (silenceEnd + bytes) & ringMask_;
  return true;
}

// The position is followed, not the clock: a process that was stopped (as by
// Ctrl-Z) or starved of the processor plays on where it was. The time the
// position has stood still is counted in the sleeps asked for, so that a
// stretch in which the whole process was stopped does not count as a stall.
AudioStream::DrainEnd AudioStream::drain() {
  std::uint32_t play = 0;
  if (!readCursor(play)) return stopRequested_() ? DrainEnd::stopRequested : DrainEnd::deviceLost;
  std::uint32_t unplayed = (writePosition_ - play) & ringMask_;
  std::uint32_t silenceEnd = writePosition_;
  std::chrono::milliseconds stillFor{0};
  while (true) {
    if (!silenceUpTo(silenceEnd, play)) return stopRequested_() ? DrainEnd::stopRequested : DrainEnd::deviceLost;
    if (unplayed == 0) return DrainEnd::played;
    if (stopRequested_()) return DrainEnd::stopRequested;
    const std::chrono::milliseconds sleep = playTime(unplayed);
    sleepFor(sleep);
    std::uint32_t now = 0;
    if (!readCursor(now)) return stopRequested_() ? DrainEnd::stopRequested : DrainEnd::deviceLost;
    const std::uint32_t played = (now - play) & ringMask_;
    play = now;
    if (played == 0) {
      stillFor += sleep;
      if (stillFor >= recoveryTime_) return DrainEnd::positionStalled;
      continue;
    }
    stillFor = std::chrono::milliseconds{0};
    unplayed = played < unplayed ? unplayed - played : 0;
  }
}

}  // namespace nightjar
