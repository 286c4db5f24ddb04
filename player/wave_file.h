// WAV mode: the whole song rendered into a WAV file, or into a memory image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_output.h"
#include "player/block_source.h"
#include "player/sequencer.h"

namespace nightjar {

inline constexpr std::uint32_t kWaveHeaderBytes = 44;
inline constexpr std::uint32_t kBlockBytes = 1024;
inline constexpr std::uint32_t kWaveImageBytes = kWaveHeaderBytes + kSongBlocks * kBlockBytes;

// The 44-byte header of a 16-bit stereo 44,100 Hz file of `dataBytes` bytes of samples.
std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes);

// Renders the song's 29106 blocks after the header; `blockDone`, when given,
// hears the number of blocks rendered so far after each one.
std::vector<std::uint8_t> renderWaveImage(Sequencer& sequencer,
                                          const std::function<void(std::int32_t)>& blockDone = {});

// Renders the image straight into `file`, which replaces its path once
// complete; returns the system's reason on failure (the file at the path is
// then left as it was), empty on success. A file that could not be made fails
// before anything is rendered. `stopRequested`, when given, is polled between
// blocks; a stop leaves the file at the path as it was and returns
// kWaveFileStopped.
inline constexpr const char* kWaveFileStopped = "stopped";
using StopCheck = bool (*)();
std::string writeWaveFile(BlockSource& source, AtomicFileWriter& file, StopCheck stopRequested = nullptr);

}  // namespace nightjar
