#include "modules/shelving_eq.h"

#include <cmath>
#include <numbers>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"
#include "framework/block_resampling.h"

namespace nightjar {

namespace {

enum Slot { kLowGain, kHighGain, kLowFrequency, kHighFrequency };

struct FrequencyLimits {
  float lowest, highest;
};
constexpr FrequencyLimits kLowShelfLimits{40.0f, 10000.0f};
constexpr FrequencyLimits kHighShelfLimits{600.0f, 16000.0f};

// The boost form for gains of 1 and above; a cut swaps the numerator's and
// the denominator's roles, which mirrors the boost.
struct ShelfLevels {
  double boost, cut;
};
ShelfLevels shelfLevels(double gain) { return gain >= 1.0 ? ShelfLevels{gain, 1.0} : ShelfLevels{1.0, 1.0 / gain}; }

// Gain `gain` at 0 Hz, 1 at the Nyquist frequency. K is the pre-warped corner.
void lowShelf(BiquadSection& s, double k, double gain) {
  const auto [v, w] = shelfLevels(gain);
  const double kk = k * k;
  s.b0 = 1.0 + k * std::sqrt(2.0 * v) + v * kk;
  s.b1 = 2.0 * (v * kk - 1.0);
  s.b2 = 1.0 - k * std::sqrt(2.0 * v) + v * kk;
  s.a0 = 1.0 + k * std::sqrt(2.0 * w) + w * kk;
  s.a1 = 2.0 * (w * kk - 1.0);
  s.a2 = 1.0 - k * std::sqrt(2.0 * w) + w * kk;
  const double scale = s.a0;
  s.b0 /= scale;
  s.b1 /= scale;
  s.b2 /= scale;
  s.a0 /= scale;
  s.a1 /= scale;
  s.a2 /= scale;
}

// 1 at 0 Hz, `gain` at the Nyquist frequency.
void highShelf(BiquadSection& s, double k, double gain) {
  const auto [v, w] = shelfLevels(gain);
  const double kk = k * k;
  const double d = 1.0 / (w + kk + k * std::sqrt(2.0 * w));
  s.b0 = d * (v + kk + k * std::sqrt(2.0 * v));
  s.b1 = d * 2.0 * (kk - v);
  s.b2 = d * (kk + v - k * std::sqrt(2.0 * v));
  s.a0 = 1.0;
  const double e = 1.0 / (1.0 + kk / w + k * std::sqrt(2.0 / w));
  s.a1 = e * 2.0 * (kk / w - 1.0);
  s.a2 = e * (kk / w + 1.0 - k * std::sqrt(2.0 / w));
}

}  // namespace

ShelvingEq::ShelvingEq(const ModulePlace& place) : Module(place, 1, 1, 4) {
  chain.sectionCount = 2;  // the low shelf, then the high one
  // Frequencies glide in Hz: allow fast sweeps across the whole range.
  for (Slot slot : {kLowFrequency, kHighFrequency}) {
    parameterSlot(slot).smoothRate = 0.03f;
    parameterSlot(slot).smoothLimit = 10000.0f;
  }
}

void ShelvingEq::setParameter(std::int32_t number, float value) {
  float* const fields[] = {&lowGainDb, &highGainDb, &lowFrequency, &highFrequency};
  if (number < 1 || number > 4) return;
  float& field = *fields[number - 1];
  smoothParameterChange(number - 1, value, field);
  field = value;
}

void ShelvingEq::noteOn(float, std::int32_t) {
  resetSmoothing();
  needsReset = true;
  clearBiquadChain(chain);
}

void ShelvingEq::designShelves(std::int32_t frame, BiquadSection* sections) const {
  const auto gainAt = [&](Slot slot, float db) { return dbToGain(parameterSlot(slot).modulationAt(frame, true) + db); };
  // Smoothing glides the frequency in Hz; modulation moves it in octaves.
  const auto frequencyAt = [&](Slot slot, float hz, FrequencyLimits limits) {
    const ParameterSlot& p = parameterSlot(slot);
    const float smoothed = p.smoothSlope * static_cast<float>(frame) + p.smoothOffset + hz;
    const float f = math::pow(2.0f, p.modulationAt(frame, false)) * smoothed;
    return f < limits.lowest ? limits.lowest : minFloat(f, limits.highest);
  };
  // The sections run at twice the sample rate.
  const auto prewarped = [&](float hz) {
    return math::tan(std::numbers::pi * hz / (2.0 * static_cast<double>(sampleRate())));
  };
  lowShelf(sections[0], prewarped(frequencyAt(kLowFrequency, lowFrequency, kLowShelfLimits)),
           gainAt(kLowGain, lowGainDb));
  highShelf(sections[1], prewarped(frequencyAt(kHighFrequency, highFrequency, kHighShelfLimits)),
            gainAt(kHighGain, highGainDb));
}

void ShelvingEq::process(std::int32_t frames) {
  advanceSmoothing(frames);
  SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    outputBlock(0)->clear();
    return;
  }
  input->addDenormalNoise();
  upsample2x(up, *input, doubled, frames);
  const ControlResolution control = finestControl(frames);
  if (needsReset) designShelves(0, chain.current);
  for (std::int32_t begin = 0; begin < 2 * frames; begin += 2 * control.step) {
    const std::int32_t end = begin + 2 * control.step;
    designShelves(end / 2, chain.target);
    float* const samples[] = {doubled.channel(0) + begin, doubled.channel(1) + begin};
    processBiquadChain(chain, samples, samples, end - begin);
  }
  downsample2x(down, doubled, *outputBlock(0), frames);
  needsReset = false;
}

}  // namespace nightjar
