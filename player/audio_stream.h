// Live mode's streaming: keeps the device's looping buffer filled with
// rendered blocks up to one byte before the play cursor.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/audio_device.h"
#include "player/block_source.h"

namespace nightjar {

// How long a lost device is given to come back, and a play position that
// stands still is waited for, before playback gives up.
inline constexpr std::chrono::milliseconds kRecoveryTime{10000};
// The longest the stream sleeps between two looks at the device: a stop
// request is noticed within this.
inline constexpr std::chrono::milliseconds kLongestIdleSleep{20};

class AudioStream {
 public:
  // Polled between blocks, so that a request to stop is not held up by a long
  // stretch of rendering or by a device that is slow to come back.
  using StopCheck = bool (*)();

  enum class DrainEnd {
    played,          // the device has played the last rendered frame
    stopRequested,   // a stop was requested first
    deviceLost,      // the device was lost and did not come back
    positionStalled  // the play position stood still for the recovery time
  };

  AudioStream(AudioDevice& device, BlockSource& source, StopCheck stopRequested,
              std::chrono::milliseconds recoveryTime = kRecoveryTime);

  // Renders whole blocks into the free part of the ring, at most
  // `byteLimit` bytes (0: no limit), fewer when a stop is requested. False
  // when the device was lost and did not come back within the recovery time.
  bool streamAudio(std::uint32_t byteLimit);

  // Sleeps until the device has played enough to leave room for a batch of
  // blocks, at most kLongestIdleSleep, so that a renderer far ahead of the
  // play position wakes a few times a second rather than every millisecond.
  void waitForRoom();

  // Follows the play position until the device has played the last rendered
  // block, filling the ring behind the position with silence meanwhile, so
  // that nothing stale follows that block however full the ring was.
  DrainEnd drain();

  std::uint32_t writePosition() const { return writePosition_; }

 private:
  template <typename Attempt>
  bool withRecovery(Attempt attempt);
  bool readCursor(std::uint32_t& play);
  std::uint32_t freeBytesFrom(std::uint32_t start, std::uint32_t play, std::uint32_t limit) const;
  std::uint32_t renderInto(std::uint8_t* region, std::uint32_t bytes);
  bool silenceUpTo(std::uint32_t& silenceEnd, std::uint32_t play);

  AudioDevice& device_;
  BlockSource& source_;
  StopCheck stopRequested_;
  std::chrono::milliseconds recoveryTime_;
  std::uint32_t ringMask_;
  std::uint32_t writePosition_ = 0;
};

}  // namespace nightjar
