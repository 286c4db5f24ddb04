// Live mode's streaming: keeps the device's looping buffer filled with
// rendered blocks up to one byte before the play cursor.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/audio_device.h"
#include "player/block_source.h"

namespace nightjar {

// Ten seconds of audio before playback starts; rounded down to 1722 whole blocks.
inline constexpr std::uint32_t kPrefillBytes = 1764000;
// How long a lost device is given to come back before playback gives up.
inline constexpr std::chrono::milliseconds kRecoveryTime{10000};
// The longest the ring can take to play out: 16 MiB at 176,400 bytes a second.
inline constexpr std::chrono::milliseconds kRingPlayTime{std::uint64_t{AudioDevice::kRingBytes} * 1000 /
                                                         AudioDevice::kBytesPerSecond};

class AudioStream {
 public:
  // Polled between blocks, so that a request to stop is not held up by a long
  // stretch of rendering or by a device that is slow to come back.
  using StopCheck = bool (*)();

  AudioStream(AudioDevice& device, BlockSource& source, StopCheck stopRequested,
              std::chrono::milliseconds recoveryTime = kRecoveryTime)
      : device_(device), source_(source), stopRequested_(stopRequested), recoveryTime_(recoveryTime) {}

  // Renders whole 1024-byte blocks into the free part of the ring, at most
  // `byteLimit` bytes (0: no limit), fewer when a stop is requested. False
  // when the device was lost and did not come back within the recovery time.
  bool streamAudio(std::uint32_t byteLimit);
  // Renders whole blocks until `leadBytes` of audio wait ahead of the play
  // cursor: a short lead keeps what is rendered close to what is heard.
  bool streamAhead(std::uint32_t leadBytes);

  // Fills the rest of the ring with silence, so that nothing stale follows the
  // last rendered block, then waits until the device has played past that
  // block, at most `limit` or until a stop is requested. False when the device
  // was lost and did not come back.
  bool drain(std::chrono::milliseconds limit);

  std::uint32_t writePosition() const { return writePosition_; }

 private:
  template <typename Attempt>
  bool withRecovery(Attempt attempt);
  bool readCursor(std::uint32_t& play);
  std::uint32_t freeBytes(std::uint32_t play, std::uint32_t limit) const;
  std::uint32_t pendingBytes(std::uint32_t play) const;
  std::uint32_t renderInto(std::uint8_t* region, std::uint32_t bytes);

  AudioDevice& device_;
  BlockSource& source_;
  StopCheck stopRequested_;
  std::chrono::milliseconds recoveryTime_;
  std::uint32_t writePosition_ = 0;
};

}  // namespace nightjar
