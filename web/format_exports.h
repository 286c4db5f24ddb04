// What every WebAssembly module of the page tells its worker in the same
// words: the audio format, where the last rendered block lies and the header
// of music.wav. The module's one source file includes this, defines
// songFrames() (the length of the song it renders) and renders its blocks
// into pcmFrames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/audio_format.h"
#include "player/wave_header.h"

namespace nightjar {

inline std::int16_t pcmFrames[kBlockSamples];  // interleaved left, right
inline std::uint8_t songWaveHeader[kWaveHeaderBytes];

}  // namespace nightjar

extern "C" __attribute__((export_name("songFrames"))) std::int32_t songFrames();

extern "C" __attribute__((export_name("pcmFrames"))) const std::int16_t* exportedPcmFrames() {
  return nightjar::pcmFrames;
}
extern "C" __attribute__((export_name("sampleRate"))) std::int32_t sampleRate() { return nightjar::kFramesPerSecond; }
extern "C" __attribute__((export_name("blockFrames"))) std::int32_t blockFrames() { return nightjar::kBlockFrames; }

// The header of music.wav for the whole song, kWaveHeaderBytes long: the
// worker puts it before the rendered frames.
extern "C" __attribute__((export_name("waveHeader"))) const std::uint8_t* exportedWaveHeader() {
  const std::vector<std::uint8_t> header =
      nightjar::waveHeader(static_cast<std::uint32_t>(songFrames()) * nightjar::kBytesPerFrame);
  std::copy(header.begin(), header.end(), nightjar::songWaveHeader);
  return nightjar::songWaveHeader;
}
extern "C" __attribute__((export_name("waveHeaderBytes"))) std::uint32_t waveHeaderBytes() {
  return nightjar::kWaveHeaderBytes;
}
