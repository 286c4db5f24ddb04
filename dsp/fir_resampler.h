// Stereo 2x up- or down-sampling with a linear-phase 31-tap FIR low-pass run
// as two polyphase branches (up) or at every second input position (down).
#pragma once

#include <cstdint>
#include <vector>

namespace nightjar {

class FirResampler2x {
 public:
  static constexpr std::int32_t kChannels = 2;
  static constexpr std::int32_t kPrototypeLength = 32;  // 31 designed taps and one zero
  static constexpr std::int32_t kTapsPerPhase = 16;
  static constexpr std::int32_t kPhaseCount = 2;

  // Sized for calls of at most maxInputFrames input frames per channel; one
  // object serves one direction.
  explicit FirResampler2x(std::int32_t maxInputFrames);
  FirResampler2x(const FirResampler2x&) = delete;
  FirResampler2x& operator=(const FirResampler2x&) = delete;

  // Forgets the kept input: the next call starts from silence.
  void reset();

  // Writes 2 x inputFrames frames per channel.
  void interpolateFir2x(const float* const input[kChannels], float* const output[kChannels], std::int32_t inputFrames);
  // Reads 2 x outputFrames frames per channel.
  void decimateFir2x(const float* const input[kChannels], float* const output[kChannels], std::int32_t outputFrames);

  const float* prototypeTaps() const { return prototype; }

 private:
  // The prototype's taps times 2, odd taps in row 0 (even outputs), even taps
  // in row 1, so that each branch has unit gain at 0 Hz.
  alignas(16) float phaseTable[kPhaseCount][kTapsPerPhase] = {};
  alignas(16) float prototype[kPrototypeLength] = {};
  // Per channel: the input kept from the previous call, then the new input.
  std::vector<float> history[kChannels];
};

}  // namespace nightjar
