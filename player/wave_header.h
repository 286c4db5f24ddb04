// The header of music.wav, apart from rendering and files, so that whatever
// writes the song's samples (the player, the companion tool, the web page)
// writes the same header before them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio_format.h"

namespace nightjar {

// The kWaveHeaderBytes bytes before `dataBytes` bytes of samples in the program's audio format.
std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes);

}  // namespace nightjar
