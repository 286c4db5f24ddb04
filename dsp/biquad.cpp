// Second-order section design steps and the gliding section chain.
#include "dsp/biquad.h"

#include <numbers>

#include "dsp/lanes.h"

#include "dsp/elementary_functions.h"

namespace nightjar {

void copyBiquadCoefficients(BiquadSection& destination, const BiquadSection& source) {
  destination.b0 = source.b0;
  destination.b1 = source.b1;
  destination.b2 = source.b2;
  destination.a0 = source.a0;
  destination.a1 = source.a1;
  destination.a2 = source.a2;
  destination.order = source.order;
}

void lowpassToHighpass(BiquadSection& section) {
  const double scale = 1.0 / section.a0;
  const double numerator = section.b0 * scale;
  if (section.order == 1) {
    // b0 / (a0 + s) becomes b0 s / (1 + a0 s), written with leading coefficient 1.
    section.b0 = 0.0;
    section.b1 = numerator;
    section.b2 = 0.0;
    section.a0 = scale;
    section.a1 = 1.0;
    section.a2 = 0.0;
  } else {
    // b0 / (a0 + a1 s + s^2) becomes b0 s^2 / (1 + a1 s + a0 s^2).
    section.b0 = 0.0;
    section.b1 = 0.0;
    section.b2 = numerator;
    section.a1 = section.a1 * scale;
    section.a0 = scale;
    section.a2 = 1.0;
  }
}

double prewarpFactor(double frequency) { return math::tan(std::numbers::pi * frequency); }

void bilinearTransform(BiquadSection& section, double warp) {
  const double k = 1.0 / warp;
  const double kSquared = k * k;
  const double b0 = section.b0, b1 = section.b1, b2 = section.b2;
  const double a0 = section.a0, a1 = section.a1, a2 = section.a2;
  const double denominator = a0 + a1 * k + a2 * kSquared;
  section.b0 = (b0 + b1 * k + b2 * kSquared) / denominator;
  section.b1 = 2.0 * (b0 - b2 * kSquared) / denominator;
  section.b2 = (b0 - b1 * k + b2 * kSquared) / denominator;
  section.a0 = 1.0;
  section.a1 = 2.0 * (a0 - a2 * kSquared) / denominator;
  section.a2 = (a0 - a1 * k + a2 * kSquared) / denominator;
}

double peakLevel(double gainDb) { return math::pow(10.0, gainDb * 0.05); }

void peakingSection(BiquadSection& section, double warp, double level, double q) {
  const double k = warp;
  const double kSquared = k * k;
  const bool boost = level >= 1.0;  // a gain of 0 dB or more; a level of exactly 1 is flat either way
  const double magnitude = boost ? level : 1.0 / level;
  // A boost widens the numerator's bandwidth term, a cut the denominator's,
  // so that equal boost and cut are mirror images.
  const double numeratorWidth = boost ? magnitude / q : 1.0 / q;
  const double denominatorWidth = boost ? 1.0 / q : magnitude / q;
  section.b0 = 1.0 + numeratorWidth * k + kSquared;
  section.b1 = 2.0 * (kSquared - 1.0);
  section.b2 = 1.0 - numeratorWidth * k + kSquared;
  section.a0 = 1.0 + denominatorWidth * k + kSquared;
  section.a1 = 2.0 * (kSquared - 1.0);
  section.a2 = 1.0 - denominatorWidth * k + kSquared;
}

void clearBiquadChain(BiquadChain& chain) {
  for (std::int32_t i = 0; i < kMaxBiquadSections; ++i)
    for (std::int32_t c = 0; c < BiquadChain::kChannels; ++c) chain.z1[i][c] = chain.z2[i][c] = 0.0;
}

namespace {

// Lane c belongs to channel c; a coefficient fills both lanes.
using ChannelLanes = DoubleLanes2;

bool coefficientsDiffer(const BiquadSection& a, const BiquadSection& b) {
  return a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2;
}

// One section's coefficients, gliding by equal steps from where the last
// stretch left them to the stretch's target so that they arrive with its last
// sample, and both channels' state. The arithmetic is in double precision:
// rounded to float, a low high-pass's double zero at 0 Hz splits into a notch
// on the unit circle a few hertz up, and a low low-pass's poles lose their
// place.
struct RunningSection {
  void load(const BiquadChain& chain, std::int32_t i) {
    current = chain.current[i];
    gain = ChannelLanes{current.a0, current.a0};
    s1 = ChannelLanes{chain.z1[i][0], chain.z1[i][1]};
    s2 = ChannelLanes{chain.z2[i][0], chain.z2[i][1]};
  }

  // Starts a stretch of `frames` frames towards `target`.
  void aim(const BiquadSection& target, std::int32_t frames) {
    b0 = ChannelLanes{current.b0, current.b0};
    b1 = ChannelLanes{current.b1, current.b1};
    b2 = ChannelLanes{current.b2, current.b2};
    a1 = ChannelLanes{current.a1, current.a1};
    a2 = ChannelLanes{current.a2, current.a2};
    gliding = coefficientsDiffer(current, target);
    if (!gliding) {
      stepB0 = stepB1 = stepB2 = stepA1 = stepA2 = ChannelLanes{};
      return;
    }
    const double length = frames;
    // Dividing by a power of two is exact, so multiplying by its reciprocal
    // gives the quotient's bits without the division's cost; the short
    // stretches of a modulated filter are such lengths.
    const bool powerOfTwo = (frames & (frames - 1)) == 0;
    const double reciprocal = 1.0 / length;
    const auto step = [&](double start, double end) {
      const double size = powerOfTwo ? (end - start) * reciprocal : (end - start) / length;
      return ChannelLanes{size, size};
    };
    stepB0 = step(current.b0, target.b0);
    stepB1 = step(current.b1, target.b1);
    stepB2 = step(current.b2, target.b2);
    stepA1 = step(current.a1, target.a1);
    stepA2 = step(current.a2, target.a2);
  }

  // With `unityGain` the gain is 1, and multiplying by 1 gives back the
  // product's factor bit for bit: leaving it out shortens the recursion that
  // bounds the speed of a section.
  template <bool unityGain>
  ChannelLanes run(ChannelLanes x) {
    const ChannelLanes sum = b0 * x + s1;
    const ChannelLanes y = unityGain ? sum : gain * sum;
    s1 = (b1 * x - a1 * y) + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }

  void glide() {
    b0 += stepB0;
    b1 += stepB1;
    b2 += stepB2;
    a1 += stepA1;
    a2 += stepA2;
  }

  // Ends a stretch: glided coefficients become the current ones; without a
  // glide they stay exactly as they were.
  void settle() {
    if (!gliding) return;
    current.b0 = b0[0];
    current.b1 = b1[0];
    current.b2 = b2[0];
    current.a1 = a1[0];
    current.a2 = a2[0];
  }

  void save(BiquadChain& chain, std::int32_t i) const {
    for (std::int32_t c = 0; c < BiquadChain::kChannels; ++c) {
      chain.z1[i][c] = s1[c];
      chain.z2[i][c] = s2[c];
    }
    copyBiquadCoefficients(chain.current[i], current);
  }

  // Set by load and aim: a pass touches only the sections it runs.
  BiquadSection current;
  ChannelLanes b0, b1, b2, a1, a2, gain;
  ChannelLanes stepB0, stepB1, stepB2, stepA1, stepA2;
  ChannelLanes s1, s2;
  bool gliding;
};

// One pass over the stretches for a fixed number of sections, so that their
// states stay in registers from the first stretch to the last; `unityGains`
// when every section's gain is 1.
template <std::int32_t Count, bool unityGains>
void runStretches(RunningSection (&sections)[Count], const BiquadSectionSet* targets, std::int32_t stretches,
                  std::int32_t stretchFrames, const float* const input[BiquadChain::kChannels],
                  float* const output[BiquadChain::kChannels]) {
  const float* left = input[0];
  const float* right = input[1];
  float* leftOut = output[0];
  float* rightOut = output[1];
  for (std::int32_t stretch = 0; stretch < stretches; ++stretch) {
    bool gliding = false;
    for (std::int32_t i = 0; i < Count; ++i) {
      sections[i].aim(targets[stretch][i], stretchFrames);
      gliding = gliding || sections[i].gliding;
    }
    // Sample by sample through all sections, so that the sections' recursions
    // overlap in the processor instead of waiting for each other's blocks.
    const auto runFrames = [&](std::int32_t begin, std::int32_t end, bool glide) {
      for (std::int32_t n = begin; n < end; ++n) {
        ChannelLanes x{left[n], right[n]};
        for (std::int32_t i = 0; i < Count; ++i) {
          // Sections hand each other single-precision samples.
          x = __builtin_convertvector(__builtin_convertvector(sections[i].template run<unityGains>(x), FloatLanes2),
                                      ChannelLanes);
          if (glide) sections[i].glide();
        }
        leftOut[n] = static_cast<float>(x[0]);
        rightOut[n] = static_cast<float>(x[1]);
      }
    };
    const std::int32_t begin = stretch * stretchFrames;
    const std::int32_t end = begin + stretchFrames;
    if (gliding) {
      runFrames(begin, end, true);
    } else if (begin < end) {
      // Steps of zero leave every coefficient as it is from the first step
      // on (only a -0 turns into +0 there), so one step is taken and the
      // rest of the stretch skips them.
      runFrames(begin, begin + 1, true);
      runFrames(begin + 1, end, false);
    }
    for (std::int32_t i = 0; i < Count; ++i) sections[i].settle();
  }
}

// The designs leave every gain at 1; a chain set up otherwise takes the
// general path.
template <std::int32_t Count>
void runSections(BiquadChain& chain, const BiquadSectionSet* targets, std::int32_t stretches,
                 std::int32_t stretchFrames, const float* const input[BiquadChain::kChannels],
                 float* const output[BiquadChain::kChannels]) {
  RunningSection sections[Count];
  bool unityGains = true;
  for (std::int32_t i = 0; i < Count; ++i) {
    sections[i].load(chain, i);
    unityGains = unityGains && chain.current[i].a0 == 1.0;
  }
  if (unityGains) {
    runStretches<Count, true>(sections, targets, stretches, stretchFrames, input, output);
  } else {
    runStretches<Count, false>(sections, targets, stretches, stretchFrames, input, output);
  }
  for (std::int32_t i = 0; i < Count; ++i) sections[i].save(chain, i);
}

void runChain(BiquadChain& chain, const BiquadSectionSet* targets, std::int32_t stretches, std::int32_t stretchFrames,
              const float* const input[BiquadChain::kChannels], float* const output[BiquadChain::kChannels]) {
  static_assert(kMaxBiquadSections == 5);
  switch (chain.sectionCount) {
    case 1: runSections<1>(chain, targets, stretches, stretchFrames, input, output); break;
    case 2: runSections<2>(chain, targets, stretches, stretchFrames, input, output); break;
    case 3: runSections<3>(chain, targets, stretches, stretchFrames, input, output); break;
    case 4: runSections<4>(chain, targets, stretches, stretchFrames, input, output); break;
    case 5: runSections<5>(chain, targets, stretches, stretchFrames, input, output); break;
    default: break;
  }
}

}  // namespace

void processBiquadChain(BiquadChain& chain, const float* const input[BiquadChain::kChannels],
                        float* const output[BiquadChain::kChannels], std::int32_t frames) {
  runChain(chain, &chain.target, 1, frames, input, output);
}

void processBiquadChainStretches(BiquadChain& chain, const BiquadSectionSet* targets, std::int32_t stretches,
                                 std::int32_t stretchFrames, const float* const input[BiquadChain::kChannels],
                                 float* const output[BiquadChain::kChannels]) {
  if (stretches <= 0) return;
  runChain(chain, targets, stretches, stretchFrames, input, output);
  for (std::int32_t i = 0; i < chain.sectionCount; ++i)
    copyBiquadCoefficients(chain.target[i], targets[stretches - 1][i]);
}

}  // namespace nightjar
