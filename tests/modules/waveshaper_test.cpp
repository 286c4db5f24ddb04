#include "modules/waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsp/bit_cast.h"
#include "dsp/halfband_filter.h"
#include "dsp/lanes.h"
#include "dsp/numeric.h"
#include "dsp/waveshape_curves.h"
#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;
using testing::kRate;
using testing::Signal;
using testing::Stereo;

// The signal through the same four half-band stages with nothing between
// them: what a transparent curve must give.
Signal halfbandsOnly(const Signal& input) {
  HalfbandFilter up1, up2, down1, down2;
  Signal output(input.size());
  for (std::size_t start = 0; start < input.size(); start += testing::kBlock) {
    float doubled[2 * testing::kBlock], quadrupled[4 * testing::kBlock];
    up1.upsample2x(0, input.data() + start, doubled, testing::kBlock);
    up2.upsample2x(0, doubled, quadrupled, 2 * testing::kBlock);
    down1.downsample2x(0, quadrupled, doubled, 2 * testing::kBlock);
    down2.downsample2x(0, doubled, output.data() + start, testing::kBlock);
  }
  return output;
}

TEST(Waveshaper, TransparentCurvesPassTheSignalThroughTheHalfbandsOnly) {
  struct Case {
    float shape;
    float hardness;  // parameter value, -1..1
  };
  // The clip within its range; the rational curve at its softest (the
  // identity); a shape beyond the table, taken as the clip.
  for (const Case c : {Case{2.0f, 0.0f}, Case{1.0f, -1.0f}, Case{7.0f, 0.0f}}) {
    EffectHarness<Waveshaper> harness(15);
    harness.effect.setParameter(1, c.shape);
    harness.effect.setParameter(4, c.hardness);
    Stereo input = testing::sine(8192, 1234.5, 0.9f);
    for (std::size_t i = 0; i < input.size(); ++i) input.right[i] = 0.45f * std::sin(0.002f * static_cast<float>(i));
    const Stereo out = harness.run(input);
    for (int channel = 0; channel < 2; ++channel) {
      const Signal expected = halfbandsOnly(input[channel]);
      for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[channel][i], expected[i], 1e-6f) << c.shape << " " << i;
    }
  }
}

// The module shapes four samples at a time: each lane must be the scalar
// curve's, on both sides of 0 and at the ends of k's range.
TEST(Waveshaper, RationalCurveOfFourLanesIsEachLanesCurve) {
  const float inputs[] = {-4.0f, -1.0f, -0.3f, -1e-30f, -0.0f, 0.0f, 1e-30f, 0.3f, 1.0f, 4.0f, NAN};
  const float bends[] = {-1.0f, -0.5f, -0.01f, -0.001001f};
  for (const float k : bends)
    for (std::size_t first = 0; first + 4 <= std::size(inputs); ++first) {
      const FloatLanes4 x = {inputs[first], inputs[first + 1], inputs[first + 2], inputs[first + 3]};
      const FloatLanes4 shaped = shapeCurve(x, FloatLanes4{k, k, k, k});
      for (int lane = 0; lane < 4; ++lane) {
        const float expected = shapeCurve(x[lane], k);
        EXPECT_EQ(bitCast<std::uint32_t>(shaped[lane]), bitCast<std::uint32_t>(expected)) << x[lane] << " " << k;
      }
    }
}

// Energy below 18 kHz away from the tone's harmonics (and DC): what a
// curve's harmonics above the Nyquist frequency fold back into.
double aliasedEnergy(const Signal& signal, std::size_t toneBin) {
  constexpr std::size_t kSize = 16384;
  const std::vector<double> power = testing::powerSpectrum(signal, signal.size() - kSize, kSize);
  const auto topBin = static_cast<std::size_t>(18000.0 / kRate * kSize);
  double energy = 0.0;
  for (std::size_t k = 0; k <= topBin; ++k) {
    const std::size_t fromHarmonic = std::min(k % toneBin, toneBin - k % toneBin);
    if (fromHarmonic > 3) energy += power[k];
  }
  return energy;
}

TEST(Waveshaper, OversamplingKeepsTheClipsHarmonicsFromFoldingBack) {
  // A tone of about 5 kHz centred on an analysis bin, so that only folded
  // harmonics land between the harmonics' bins.
  constexpr std::size_t kToneBin = 1858;
  const double toneHz = kToneBin * kRate / 16384.0;
  const Stereo input = testing::sine(32768, toneHz, 0.5f);

  EffectHarness<Waveshaper> harness(15);
  harness.effect.setParameter(1, 2.0f);
  harness.effect.setParameter(2, 12.0f);
  const Stereo out = harness.run(input);

  // The same curve at the base rate.
  const float drive = dbToGain(12.0f);
  Signal direct(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) direct[i] = std::clamp(input.left[i] * drive, -1.0f, 1.0f);

  const double oversampled = aliasedEnergy(out.left, kToneBin);
  const double baseRate = aliasedEnergy(direct, kToneBin);
  const double improvementDb = 10.0 * std::log10(baseRate / oversampled);
  EXPECT_GE(improvementDb, 20.0);
  RecordProperty("aliasImprovementDb", std::to_string(improvementDb));
  // The curve does clip: the third harmonic is strong in both.
  EXPECT_GT(testing::toneAmplitude(out.left, 3.0 * toneHz, 8192, 16384), 0.1);
}

TEST(Waveshaper, AnUnconnectedInputGivesSilence) {
  EffectHarness<Waveshaper> harness(15);
  harness.effect.setParameter(2, 6.0f);
  harness.run(testing::sine(1024, 440.0, 0.5f));
  harness.disconnect();
  const Stereo out = harness.run(testing::sine(512, 440.0, 0.5f));
  for (int c = 0; c < 2; ++c)
    for (float sample : out[c]) ASSERT_EQ(sample, 0.0f);
}

}  // namespace
}  // namespace nightjar
