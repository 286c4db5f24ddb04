// Live mode's streaming: keeps the device's looping buffer filled with
// rendered blocks up to one byte before the play cursor.
#pragma once

#include <cstdint>

#include "platform/audio_device.h"
#include "player/sequencer.h"

namespace nightjar {

// Ten seconds of audio before playback starts; rounded down to 1722 whole blocks.
inline constexpr std::uint32_t kPrefillBytes = 1764000;

class AudioStream {
 public:
  AudioStream(AudioDevice& device, Sequencer& sequencer) : device_(device), sequencer_(sequencer) {}

  // Renders whole 1024-byte blocks into the free part of the ring, at most
  // `byteLimit` bytes (0: no limit). False when the buffer was lost and could
  // not be recovered.
  bool streamAudio(std::uint32_t byteLimit);

  std::uint32_t writePosition() const { return writePosition_; }

 private:
  bool lockWithRecovery(std::uint32_t bytes, LockedRegions& regions);
  void renderInto(std::uint8_t* region, std::uint32_t bytes);

  AudioDevice& device_;
  Sequencer& sequencer_;
  std::uint32_t writePosition_ = 0;
};

}  // namespace nightjar
