// WAV mode: the whole song rendered into a WAV file, or into a memory image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Renders the image straight into a new file that replaces `path` once
// complete; returns the system's reason on failure (the file at `path` is
// then left as it was), empty on success.
std::string writeWaveFile(Sequencer& sequencer, const std::string& path);

}  // namespace nightjar
