// WAV mode: the whole song rendered into a WAV file, or into a memory image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_format.h"
#include "player/sequencer.h"
#include "player/wave_header.h"

namespace nightjar {

// The bytes of the file that holds the whole song.
std::uint32_t waveImageBytes(const Sequencer& sequencer);

// Renders every block of the song after the header; `blockDone`, when given,
// hears the number of blocks rendered so far after each one.
std::vector<std::uint8_t> renderWaveImage(Sequencer& sequencer,
                                          const std::function<void(std::int32_t)>& blockDone = {});

// Renders the image straight into a new file that replaces `path` once
// complete; returns the system's reason on failure (the file at `path` is
// then left as it was), empty on success.
std::string writeWaveFile(Sequencer& sequencer, const std::string& path);

}  // namespace nightjar
