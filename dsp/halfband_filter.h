// Two-path polyphase IIR half-band low-pass for doubling or halving the rate
// of a block: first-order allpass sections in z^2, designed in closed form.
#pragma once

#include <array>
#include <cstdint>

namespace nightjar {

inline constexpr std::int32_t kMaxHalfbandSections = 20;
inline constexpr std::int32_t kHalfbandChannels = 2;

struct HalfbandDesign {
  std::int32_t order;  // odd elliptic order; sections = (order - 1) / 2
  std::int32_t sectionCount;
  std::array<double, kMaxHalfbandSections> coefficients;
};

// Elliptic half-band design from theta-function series: stop-band attenuation
// in dB and transition width as a fraction of the (doubled) sample rate.
HalfbandDesign designHalfband(double attenuationDb, double transitionWidth);

class HalfbandFilter {
 public:
  // 80 dB stop band, transition 0.08 of the doubled rate: six sections,
  // three on each path.
  static constexpr double kAttenuationDb = 80.0;
  static constexpr double kTransitionWidth = 0.08;
  static constexpr std::int32_t kSections = 6;
  static constexpr std::int32_t kStages = kSections / 2;
  // Lane 2 x channel + path; path 0 runs the even sections, path 1 the odd
  // ones, stage s of a path being section 2 s + path.
  static constexpr std::int32_t kLanes = 2 * kHalfbandChannels;

  HalfbandFilter();

  void reset();

  // Both channels at once; upsample2x writes 2 x inputFrames samples per
  // channel, downsample2x reads 2 x outputFrames.
  void upsample2x(const float* const input[kHalfbandChannels], float* const output[kHalfbandChannels],
                  std::int32_t inputFrames);
  void downsample2x(const float* const input[kHalfbandChannels], float* const output[kHalfbandChannels],
                    std::int32_t outputFrames);
  // One channel, with the same state as that channel of the two-channel forms.
  void upsample2x(std::int32_t channel, const float* input, float* output, std::int32_t inputFrames);
  void downsample2x(std::int32_t channel, const float* input, float* output, std::int32_t outputFrames);

  std::int32_t sectionCount() const { return kSections; }
  float coefficient(std::int32_t section) const { return coef[section / 2][section % 2]; }

 private:
  // Runs one sample per lane through the stages of its path.
  float runPath(std::int32_t lane, float x);

  float coef[kStages][kLanes] = {};
  float xState[kStages][kLanes] = {};  // previous section input
  float yState[kStages][kLanes] = {};  // previous section output
};

}  // namespace nightjar
