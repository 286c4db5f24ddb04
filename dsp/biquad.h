// Second-order sections: their analog-to-digital design steps and a chain that
// runs up to five of them in series with per-block coefficient glides.
#pragma once

#include <cstdint>
#include <vector>

namespace nightjar {

inline constexpr std::int32_t kMaxBiquadSections = 5;
inline constexpr std::int32_t kDefaultBiquadScratchFrames = 256;

// Six coefficients, read either as an analog section
// H(s) = (b0 + b1 s + b2 s^2) / (a0 + a1 s + a2 s^2) or, after the bilinear
// transform, as a digital one whose a0 is the output gain.
struct BiquadSection {
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
  std::int32_t order = 2;  // 1: first-order prototype; anything else: second order
  double z2 = 0.0;
  double z1 = 0.0;
};

// Copies the coefficients and the order; the destination keeps its state.
void copyBiquadCoefficients(BiquadSection& destination, const BiquadSection& source);

// Substitutes 1/s for s in an analog low-pass prototype whose highest
// denominator coefficient is 1, leaving a high-pass with the same property.
void lowpassToHighpass(BiquadSection& section);

// Maps an analog section to the digital domain, pre-warped so that the
// analog frequency 1 rad/s lands on `frequency` (a fraction of the sample rate).
void bilinearTransform(BiquadSection& section, double frequency);

// A digital peaking section adding `gainDb` at `frequency` (a fraction of the
// sample rate); not normalised: the caller divides by a0.
void peakingSection(BiquadSection& section, double frequency, double gainDb, double q);

// Sections run in series (transposed direct form II). When a target section
// differs from its current one, the current coefficients glide linearly to
// it across one processed block.
class BiquadChain {
 public:
  explicit BiquadChain(std::int32_t scratchFrames = kDefaultBiquadScratchFrames);
  BiquadChain(const BiquadChain&) = delete;
  BiquadChain& operator=(const BiquadChain&) = delete;

  BiquadSection current[kMaxBiquadSections];
  BiquadSection target[kMaxBiquadSections];  // their state fields are not read
  std::int32_t sectionCount = 0;
  std::vector<float> scratchA;
  std::vector<float> scratchB;
  float sampleRate = 0.0f;
};

// Replaces the scratch buffers by zero-filled ones of `frames` floats, the
// longest block the chain will be asked to process.
void resizeBiquadChainScratch(BiquadChain& chain, std::int32_t frames);

// Silences the sections' state; coefficients stay.
void clearBiquadChain(BiquadChain& chain);

// Runs `frames` samples through the chain. `input` and `output` may be the
// same array. With no sections the output is left untouched.
void processBiquadChain(BiquadChain& chain, const float* input, float* output, std::int32_t frames);

}  // namespace nightjar
