// WAV mode: the whole song rendered into a WAV file, or into a memory image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_format.h"
#include "platform/file_output.h"
#include "player/block_source.h"
#include "player/sequencer.h"
#include "player/wave_header.h"

namespace nightjar {

// The bytes of the file that holds the whole song.
std::uint32_t waveImageBytes(const Sequencer& sequencer);

// Renders every block of the song after the header; `blockDone`, when given,
// hears the number of blocks rendered so far after each one.
std::vector<std::uint8_t> renderWaveImage(Sequencer& sequencer,
                                          const std::function<void(std::int32_t)>& blockDone = {});

// Renders the song's `songBlocks` blocks straight into `file`, which
// replaces its path once complete; returns the system's reason on failure (the file at the path is
// then left as it was), empty on success. A file that could not be made fails
// before anything is rendered. `stopRequested`, when given, is polled between
// blocks; a stop leaves the file at the path as it was and returns
// kWaveFileStopped.
inline constexpr const char* kWaveFileStopped = "stopped";
using StopCheck = bool (*)();
std::string writeWaveFile(BlockSource& source, std::int32_t songBlocks, AtomicFileWriter& file,
                          StopCheck stopRequested = nullptr);

}  // namespace nightjar
