// A looping output buffer of audio in the program's format with a play
// position, in the shape the player streams into: it locks a byte range ahead
// of the play cursor, renders into it and unlocks it while the device keeps
// playing. The ring's size is the caller's choice, a power of two so that
// it wraps by masking.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio_format.h"

namespace nightjar {

struct LockedRegions {
  std::uint8_t* first = nullptr;
  std::uint32_t firstBytes = 0;
  std::uint8_t* second = nullptr;  // the part that wrapped round to the ring's start
  std::uint32_t secondBytes = 0;
};

class AudioDevice {
 public:
  // The player's ring: about 95 seconds of audio.
  static constexpr std::uint32_t kRingBytes = 16777216;

  virtual ~AudioDevice() = default;

  virtual std::uint32_t ringBytes() const = 0;

  // Byte offset in the ring of the next byte the device will play; false when
  // the device is lost and its position cannot be read.
  virtual bool playCursor(std::uint32_t& cursor) = 0;
  // False when the device is lost.
  virtual bool lock(std::uint32_t offset, std::uint32_t bytes, LockedRegions& regions) = 0;
  // Hands the regions to the device; their byte counts say how much was
  // written, which may be less than was locked.
  virtual void unlock(const LockedRegions& regions) = 0;
  // Recovers a device that was lost, keeping the ring and the play cursor;
  // false when it cannot be recovered yet.
  virtual bool restore() = 0;
  // Starts looping playback from the current play cursor.
  virtual bool play() = 0;
  // Lets the audio that the device has taken from the ring be heard, then
  // stops playback. Destroying a device without this stops it at once.
  virtual void finish() = 0;
  // How long audio taken from the ring takes to be heard: what the sound
  // system holds beyond the play cursor.
  virtual double outputLatencySeconds() const { return 0.0; }
  // The library's words for the last failure.
  virtual std::string failureReason() const = 0;
};

}  // namespace nightjar
