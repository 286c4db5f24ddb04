#include "modules/chorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/gradient_noise.h"
#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;
using testing::kRate;
using testing::Stereo;

class ChorusTest : public ::testing::Test {
 protected:
  void SetUp() override { initNoiseTables(); }

  // One tap, no dry signal, no noise: the output is the input read at the
  // tap's delay.
  void singleTap(float baseDelay, float lfoDepth, float lfoRate) {
    Chorus& chorus = harness.effect;
    chorus.setParameter(1, 1.0f);
    chorus.setParameter(2, baseDelay);
    chorus.setParameter(3, lfoDepth);
    chorus.setParameter(4, lfoRate);
    chorus.setParameter(7, 0.0f);
    chorus.setParameter(8, -200.0f);
    chorus.setParameter(9, 0.0f);
  }

  EffectHarness<Chorus> harness{11};
};

TEST_F(ChorusTest, ASteadyTenMillisecondTapDelaysBy441Frames) {
  singleTap(0.01f, 0.0f, 0.0f);
  Stereo input(8192);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input.left[i] = std::sin(0.05f * static_cast<float>(i)) * 0.5f;
    input.right[i] = std::cos(0.031f * static_cast<float>(i)) * 0.5f;
  }
  const Stereo out = harness.run(input);
  // The left taps jump once after the first block, when the right channel's
  // pass restarts every tap; from then on both channels are exact.
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 1024; i < out.size(); ++i) ASSERT_NEAR(out[c][i], input[c][i - 441], 1e-4f) << c << " " << i;
}

// Measured on impulses, whose centroid linear interpolation keeps: a float
// read position that drifts shows here long before it is audible.
TEST_F(ChorusTest, ASteadyTapSitsAtItsDelayToAThousandthOfAFrame) {
  singleTap(0.01f, 0.0f, 0.0f);
  constexpr std::size_t kSpacing = 2999;
  Stereo input(40000);  // past two wraps of the 16384-frame line
  for (std::size_t at = 1500; at + kSpacing < input.size(); at += kSpacing) input.left[at] = input.right[at] = 1.0f;
  const Stereo out = harness.run(input);
  for (int c = 0; c < 2; ++c) {
    for (std::size_t at = 1500; at + kSpacing < input.size(); at += kSpacing) {
      double sum = 0.0, moment = 0.0;
      for (std::size_t i = at + 441 - 4; i <= at + 441 + 4; ++i) {
        sum += out[c][i];
        moment += static_cast<double>(i) * out[c][i];
      }
      EXPECT_NEAR(moment / sum - static_cast<double>(at), 441.0, 1e-3) << "channel " << c << ", impulse at " << at;
    }
  }
}

TEST_F(ChorusTest, NoTapsLeaveTheDrySignal) {
  Chorus& chorus = harness.effect;
  const float settings[] = {0, 0.012f, 0.003f, 1.5f, 0.5f, 0.3f, 0.002f, 0.0f, 0.0f, 0.7f, 0.5f};
  for (int n = 1; n <= 11; ++n) chorus.setParameter(n, settings[n - 1]);
  const Stereo input = testing::sine(2048, 330.0, 0.8f);
  const Stereo out = harness.run(input);
  EXPECT_EQ(out.left, input.left);
  EXPECT_EQ(out.right, input.right);
}

TEST_F(ChorusTest, MoreThanFourTapsAreHeldToFour) {
  Stereo outputs[2];
  for (int k = 0; k < 2; ++k) {
    resetBlockSeed();
    EffectHarness<Chorus> h(11);
    const float settings[] = {k == 0 ? 9.0f : 4.0f, 0.012f, 0.003f, 1.5f, 0.5f, 0.3f, 0.0f, -6.0f, -6.0f};
    for (int n = 1; n <= 9; ++n) h.effect.setParameter(n, settings[n - 1]);
    outputs[k] = h.run(testing::sine(2048, 330.0, 0.8f));
  }
  EXPECT_EQ(outputs[0].left, outputs[1].left);
}

// The tap's delay at every frame, read back from a sawtooth input: the
// line's linear interpolation reproduces the sawtooth exactly between its wraps.
std::vector<double> delayTrack(const testing::Signal& out, std::size_t period) {
  std::vector<double> delays(out.size(), -1.0);
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double read = (static_cast<double>(out[n]) + 0.5) * static_cast<double>(period);
    delays[n] = std::fmod(static_cast<double>(n % period) - read + 2.0 * static_cast<double>(period),
                          static_cast<double>(period));
  }
  return delays;
}

TEST_F(ChorusTest, TheLfoRunsOnContinuouslyAcrossBlocksForAMinute) {
  constexpr float kBase = 0.02f, kDepth = 0.005f, kRateHz = 3.7f;
  singleTap(kBase, kDepth, kRateHz);
  constexpr std::size_t kPeriod = 32768;
  constexpr std::size_t kSeconds = 60;
  Stereo input(kSeconds * static_cast<std::size_t>(kRate));
  for (std::size_t i = 0; i < input.size(); ++i)
    input.left[i] = input.right[i] = static_cast<float>(i % kPeriod) / static_cast<float>(kPeriod) - 0.5f;
  const Stereo out = harness.run(input);

  const std::vector<double> delays = delayTrack(out.right, kPeriod);
  const auto expectedDelay = [&](std::size_t n) {
    const double phase = 2.0 * std::numbers::pi * kRateHz * static_cast<double>(n) / kRate;
    return (kBase + kDepth * std::sin(phase)) * kRate;
  };
  // Frames whose read straddles the sawtooth's wrap tell nothing.
  const auto readable = [&](std::size_t n) {
    const double read = std::fmod(static_cast<double>(n) - expectedDelay(n), static_cast<double>(kPeriod));
    return read > 4.0 && read < static_cast<double>(kPeriod) - 4.0;
  };
  double worst = 0.0, worstStep = 0.0;
  for (std::size_t n = 2048; n < out.size(); ++n) {
    if (!readable(n)) continue;
    worst = std::max(worst, std::abs(delays[n] - expectedDelay(n)));
    if (readable(n - 1)) worstStep = std::max(worstStep, std::abs(delays[n] - delays[n - 1]));
  }
  // The taps glide in straight lines between block boundaries, which cuts
  // each arc of the sine by up to depth x (phase step)^2 / 8. A phase kept
  // within one cycle stays that close; one growing without bound would lose
  // its fraction and drift from the ideal sine by frames within the minute.
  const double phaseStep = 2.0 * std::numbers::pi * kRateHz * testing::kBlock / kRate;
  const double chord = kDepth * kRate * phaseStep * phaseStep / 8.0;
  EXPECT_LT(worst, chord + 0.15) << "frames";
  RecordProperty("worstDelayErrorFrames", std::to_string(worst));
  // No jump at any block boundary: the steepest slope of the sine is 0.116 frames per frame.
  EXPECT_LT(worstStep, 0.13);
}

}  // namespace
}  // namespace nightjar
