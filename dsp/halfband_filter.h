// Two-path polyphase IIR half-band low-pass for doubling or halving the rate
// of a block: first-order allpass sections in z^2, designed in closed form.
#pragma once

#include <array>
#include <cstdint>

namespace nightjar {

inline constexpr std::int32_t kMaxHalfbandSections = 20;
inline constexpr std::int32_t kHalfbandChannels = 2;

struct HalfbandDesign {
  std::int32_t order;         // odd elliptic order; sections = (order - 1) / 2
  std::int32_t sectionCount;
  std::array<double, kMaxHalfbandSections> coefficients;
};

// Elliptic half-band design from theta-function series: stop-band attenuation
// in dB and transition width as a fraction of the (doubled) sample rate.
HalfbandDesign designHalfband(double attenuationDb, double transitionWidth);

class HalfbandFilter {
 public:
  // 80 dB stop band, transition 0.08 of the doubled rate: six sections.
  static constexpr double kAttenuationDb = 80.0;
  static constexpr double kTransitionWidth = 0.08;

  HalfbandFilter();

  void reset();

  // One channel at a time; each channel keeps its own state. upsample2x
  // writes 2 x inputFrames samples, downsample2x reads 2 x outputFrames.
  // The whole-block forms that also add the denormal guard take SignalBlocks.
  void upsample2x(std::int32_t channel, const float* input, float* output, std::int32_t inputFrames);
  void downsample2x(std::int32_t channel, const float* input, float* output, std::int32_t outputFrames);

  std::int32_t sectionCount() const { return coefCount; }
  float coefficient(std::int32_t section) const { return coef[section]; }

 private:
  // Runs one sample through the sections of a path (0: even sections, 1: odd).
  float runPath(std::int32_t channel, std::int32_t path, float x);

  float coef[kMaxHalfbandSections] = {};
  float xState[kHalfbandChannels][kMaxHalfbandSections] = {};
  float yState[kHalfbandChannels][kMaxHalfbandSections] = {};
  std::int32_t coefCount = 0;
};

}  // namespace nightjar
