// Second-order section design steps and the gliding section chain.
#include "dsp/biquad.h"

#include <numbers>
#include <utility>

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

void bilinearTransform(BiquadSection& section, double frequency) {
  const double k = 1.0 / math::tan(std::numbers::pi * frequency);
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

void peakingSection(BiquadSection& section, double frequency, double gainDb, double q) {
  const double k = math::tan(std::numbers::pi * frequency);
  const double kSquared = k * k;
  const double level = math::pow(10.0, gainDb * 0.05);
  const double magnitude = level >= 1.0 ? level : 1.0 / level;
  // A boost widens the numerator's bandwidth term, a cut the denominator's,
  // so that equal boost and cut are mirror images.
  const double numeratorWidth = gainDb >= 0.0 ? magnitude / q : 1.0 / q;
  const double denominatorWidth = gainDb >= 0.0 ? 1.0 / q : magnitude / q;
  section.b0 = 1.0 + numeratorWidth * k + kSquared;
  section.b1 = 2.0 * (kSquared - 1.0);
  section.b2 = 1.0 - numeratorWidth * k + kSquared;
  section.a0 = 1.0 + denominatorWidth * k + kSquared;
  section.a1 = 2.0 * (kSquared - 1.0);
  section.a2 = 1.0 - denominatorWidth * k + kSquared;
}

BiquadChain::BiquadChain(std::int32_t scratchFrames) { resizeBiquadChainScratch(*this, scratchFrames); }

void resizeBiquadChainScratch(BiquadChain& chain, std::int32_t frames) {
  chain.scratchA.assign(static_cast<std::size_t>(frames), 0.0f);
  chain.scratchB.assign(static_cast<std::size_t>(frames), 0.0f);
}

void clearBiquadChain(BiquadChain& chain) {
  for (BiquadSection& section : chain.current) section.z1 = section.z2 = 0.0;
}

namespace {

bool coefficientsDiffer(const BiquadSection& a, const BiquadSection& b) {
  return a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2;
}

// One section over a block, its coefficients moving towards the target by
// equal steps so that they arrive with the last sample. The arithmetic is in
// double precision: rounded to float, a low high-pass's double zero at 0 Hz
// splits into a notch on the unit circle a few hertz up, and a low
// low-pass's poles lose their place.
void runSection(BiquadSection& section, const BiquadSection& target, const float* input, float* output,
                std::int32_t frames) {
  double b0 = section.b0, b1 = section.b1, b2 = section.b2, a1 = section.a1, a2 = section.a2;
  const double gain = section.a0;
  double s1 = section.z1, s2 = section.z2;

  const bool gliding = coefficientsDiffer(section, target);
  double stepB0 = 0.0, stepB1 = 0.0, stepB2 = 0.0, stepA1 = 0.0, stepA2 = 0.0;
  if (gliding) {
    const double length = frames;
    stepB0 = (target.b0 - b0) / length;
    stepB1 = (target.b1 - b1) / length;
    stepB2 = (target.b2 - b2) / length;
    stepA1 = (target.a1 - a1) / length;
    stepA2 = (target.a2 - a2) / length;
  }

  for (std::int32_t i = 0; i < frames; ++i) {
    const double x = input[i];
    const double y = gain * (b0 * x + s1);
    s1 = (b1 * x - a1 * y) + s2;
    s2 = b2 * x - a2 * y;
    output[i] = static_cast<float>(y);
    b0 += stepB0;
    b1 += stepB1;
    b2 += stepB2;
    a1 += stepA1;
    a2 += stepA2;
  }

  section.z1 = s1;
  section.z2 = s2;
  if (gliding) {
    section.b0 = b0;
    section.b1 = b1;
    section.b2 = b2;
    section.a1 = a1;
    section.a2 = a2;
  }
}

}  // namespace

void processBiquadChain(BiquadChain& chain, const float* input, float* output, std::int32_t frames) {
  // The first section reads the whole input before the last one writes, which
  // is what lets input and output share one array.
  const float* source = input;
  float* spare = chain.scratchA.data();
  float* next = chain.scratchB.data();
  for (std::int32_t i = 0; i < chain.sectionCount; ++i) {
    const bool last = i == chain.sectionCount - 1;
    float* destination = last ? output : next;
    runSection(chain.current[i], chain.target[i], source, destination, frames);
    source = destination;
    std::swap(spare, next);
  }
}

}  // namespace nightjar
