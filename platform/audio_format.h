// The program's one audio format: what the engine renders, the sound device
// plays and music.wav holds, and every figure that follows from it. A change
// of rate or block size is made here and nowhere else.
#pragma once

#include <cstdint>

namespace nightjar {

inline constexpr std::int32_t kFramesPerSecond = 44100;
inline constexpr float kSampleRate = static_cast<float>(kFramesPerSecond);
inline constexpr double kSecondsPerFrame = 1.0 / kFramesPerSecond;

// The frames rendered at a time: the length of every signal block, and the
// most frames any module is asked to process at once.
inline constexpr std::int32_t kBlockFrames = 256;

inline constexpr std::int32_t kChannels = 2;
inline constexpr std::int32_t kBitsPerSample = 16;
inline constexpr std::int32_t kBytesPerSample = kBitsPerSample / 8;
inline constexpr std::uint32_t kBytesPerFrame = kChannels * kBytesPerSample;
inline constexpr std::uint32_t kBytesPerSecond = kFramesPerSecond * kBytesPerFrame;

// One rendered block of interleaved 16-bit frames, left sample first.
inline constexpr std::int32_t kBlockSamples = kChannels * kBlockFrames;
inline constexpr std::uint32_t kBlockBytes = kBlockFrames * kBytesPerFrame;

// music.wav: this header, then the blocks.
inline constexpr std::uint32_t kWaveHeaderBytes = 44;

// Live playback renders this far ahead before the first sound; the stream
// fills whole blocks only, so it starts with somewhat less.
inline constexpr std::uint32_t kPrefillSeconds = 10;
inline constexpr std::uint32_t kPrefillBytes = kPrefillSeconds * kBytesPerSecond;

// Rows per second at a tempo of one beat per minute: four rows to the beat.
// The constant is 1/15 rounded to double, which every song position uses.
inline constexpr double kRowsPerSecondPerBeatPerMinute = 0.06666666666666667;

constexpr double secondsPerRow(double beatsPerMinute) {
  return 1.0 / (beatsPerMinute * kRowsPerSecondPerBeatPerMinute);
}
constexpr double framesPerRow(double beatsPerMinute) {
  return kFramesPerSecond / (beatsPerMinute * kRowsPerSecondPerBeatPerMinute);
}

// The whole blocks that hold `rows` rows at the tempo: the song clock starts a
// row at the first block boundary at or after its frame, so this many blocks
// play the last row to its end and start no row beyond it.
constexpr std::int64_t blocksForRows(std::int32_t rows, double beatsPerMinute) {
  const double frames = rows * framesPerRow(beatsPerMinute);
  const auto whole = static_cast<std::int64_t>(frames / kBlockFrames);
  return static_cast<double>(whole * kBlockFrames) < frames ? whole + 1 : whole;
}

}  // namespace nightjar
