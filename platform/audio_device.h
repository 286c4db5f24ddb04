// A looping output buffer of 16-bit stereo audio with a play position, in the
// shape the player streams into: it locks a byte range ahead of the play
// cursor, renders into it and unlocks it while the device keeps playing.
#pragma once

#include <cstdint>

namespace nightjar {

struct LockedRegions {
  std::uint8_t* first = nullptr;
  std::uint32_t firstBytes = 0;
  std::uint8_t* second = nullptr;  // the part that wrapped round to the ring's start
  std::uint32_t secondBytes = 0;
};

class AudioDevice {
 public:
  static constexpr std::uint32_t kRingBytes = 16777216;

  virtual ~AudioDevice() = default;

  // Byte offset in the ring of the next byte the device will play; false when
  // the position cannot be read.
  virtual bool playCursor(std::uint32_t& cursor) = 0;
  virtual bool lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) = 0;
  virtual void unlock(const LockedRegions& regions) = 0;
  // Recovers a buffer that was lost to the device; false when it cannot be.
  virtual bool restore() = 0;
  // Starts looping playback from the current play cursor.
  virtual bool play() = 0;
};

}  // namespace nightjar
