// Second-order sections: their analog-to-digital design steps and a chain that
// runs up to five of them in series with per-block coefficient glides.
#pragma once

#include <cstdint>

namespace nightjar {

inline constexpr std::int32_t kMaxBiquadSections = 5;

// Six coefficients, read either as an analog section
// H(s) = (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2) or, after the bilinear
// transform, as a digital one whose a0 is the output gain.
struct BiquadSection {
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
  std::int32_t order = 2;  // 1: first-order prototype; anything else: second order
};

// Copies the coefficients and the order.
void copyBiquadCoefficients(BiquadSection& destination, const BiquadSection& source);

// Substitutes 1/s for s in an analog low-pass prototype whose highest
// denominator coefficient is 1, leaving a high-pass with the same property.
void lowpassToHighpass(BiquadSection& section);

// tan(pi f): the factor that pre-warps the design frequency f (a fraction of
// the sample rate). Designs compute it once per frequency for the sections
// below, which all take it instead of the frequency.
double prewarpFactor(double frequency);

// Maps an analog section to the digital domain, pre-warped so that the
// analog frequency 1 rad/s lands on the frequency whose factor is `warp`.
void bilinearTransform(BiquadSection& section, double warp);

// The linear level 10^(gainDb / 20) of a peak, in double precision.
double peakLevel(double gainDb);

// A digital peaking section with `level` (from peakLevel) at the frequency
// whose factor is `warp`; not normalised: the caller divides by a0.
void peakingSection(BiquadSection& section, double warp, double level, double q);

// The sections of a chain, in processing order.
using BiquadSectionSet = BiquadSection[kMaxBiquadSections];

// Sections run in series (transposed direct form II) on two channels that
// share their coefficients; each channel keeps its own delay state. When a
// target section differs from its current one, the current coefficients
// glide linearly to it across one processed block.
struct BiquadChain {
  static constexpr std::int32_t kChannels = 2;

  BiquadSectionSet current;
  BiquadSectionSet target;
  std::int32_t sectionCount = 0;
  // Per section and channel: the first and second delay state.
  double z1[kMaxBiquadSections][kChannels] = {};
  double z2[kMaxBiquadSections][kChannels] = {};
};

// Silences the sections' state; coefficients stay.
void clearBiquadChain(BiquadChain& chain);

// Runs `frames` samples of both channels through the chain. An input may be
// the same array as its channel's output. With no sections the outputs are
// left untouched.
void processBiquadChain(BiquadChain& chain, const float* const input[BiquadChain::kChannels],
                        float* const output[BiquadChain::kChannels], std::int32_t frames);

// The same as one processBiquadChain per stretch of `stretchFrames` frames
// with `targets`[s] as the target sections of stretch s, `stretches` of them
// back to back; the chain's targets end as the last stretch's. A filter
// redesigned every few frames saves a pass per stretch.
void processBiquadChainStretches(BiquadChain& chain, const BiquadSectionSet* targets, std::int32_t stretches,
                                 std::int32_t stretchFrames, const float* const input[BiquadChain::kChannels],
                                 float* const output[BiquadChain::kChannels]);

}  // namespace nightjar
