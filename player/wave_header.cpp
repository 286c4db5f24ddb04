#include "player/wave_header.h"

#include <cstring>

namespace nightjar {

namespace {
void putU16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}
void putU32(std::uint8_t* at, std::uint32_t value) {
  putU16(at, static_cast<std::uint16_t>(value));
  putU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
// The format tag of uncompressed integer samples.
constexpr std::uint16_t kPcmFormat = 1;
// The size of the format chunk's fields up to the bits per sample.
constexpr std::uint32_t kPcmFormatBytes = 16;
}  // namespace

std::vector<std::uint8_t> waveHeader(std::uint32_t dataBytes) {
  std::vector<std::uint8_t> header(kWaveHeaderBytes);
  std::uint8_t* h = header.data();
  std::memcpy(h, "RIFF", 4);
  putU32(h + 4, dataBytes + kWaveHeaderBytes - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putU32(h + 16, kPcmFormatBytes);
  putU16(h + 20, kPcmFormat);
  putU16(h + 22, kChannels);
  putU32(h + 24, kFramesPerSecond);
  putU32(h + 28, kBytesPerSecond);
  putU16(h + 32, kBytesPerFrame);
  putU16(h + 34, kBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  putU32(h + 40, dataBytes);
  return header;
}

}  // namespace nightjar
