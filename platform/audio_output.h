// Opening the default sound output as a looping buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace nightjar {

// What the player asks of the sound system beyond its own ring: shorter
// latencies underran on a loaded machine, and a quarter second still starts
// playback promptly.
constexpr double kPlayerOutputLatencySeconds = 0.25;

// The default output device with a ring of `ringBytes` (a power of two), or
// null with the reason when there is none. Where the sound system buffers
// beyond the ring (Linux), it is asked to hold about `latencySeconds`.
std::unique_ptr<AudioDevice> openAudioDevice(std::uint32_t ringBytes, double latencySeconds, std::string& reason);

// The console lines with which the player reports the sound system's two
// failures, in the system's own words.
struct AudioOutputTexts {
  const char* cannotOpen;
  const char* cannotPlay;
};
AudioOutputTexts audioOutputTexts();

}  // namespace nightjar
