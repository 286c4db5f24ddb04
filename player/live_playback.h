// Live mode: plays a source through the default sound output while it renders.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_device.h"
#include "player/block_source.h"

namespace nightjar {

inline constexpr int kLiveFailureStatus = 1;

// Starts catching Ctrl-C and SIGTERM and opens the default sound output with
// a ring of `ringBytes` (a power of two); null once the failure has been
// reported. Called before the synthesizer is built, so that a missing device
// is told at once.
std::unique_ptr<AudioDevice> openLiveOutput(std::uint32_t ringBytes = AudioDevice::kRingBytes);

// Pre-fills ten seconds, starts playback, keeps the ring filled until the
// source has ended, lets everything written be heard and closes the device
// before returning, so that a stop is heard before anything is torn down.
// Returns the process's exit status: 0 when the song played out, 128 plus the
// signal's number when Ctrl-C or SIGTERM stopped it, kLiveFailureStatus when
// the sound output failed.
int playLive(std::unique_ptr<AudioDevice> device, BlockSource& source);

}  // namespace nightjar
