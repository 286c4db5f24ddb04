/*
 * Tests the panner through EffectHarness with a 1 kHz tone. levelsAt builds a fresh harness for
 * each call, sets parameter 2 (the law) before parameter 1 (the position), and returns each output
 * channel's level in dB relative to the input. The tests check the level at centre and at both
 * hard sides for every law, silence while no law has been set, and a smooth glide after the
 * position jumps.
 */
#include "modules/panner.h"

#include <gtest/gtest.h>

#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;

constexpr std::size_t kFrames = 4096;
constexpr double kTone = 1000.0;

// Level of each output channel relative to the input tone, in dB.
struct ChannelLevels {
  double left, right;
};

ChannelLevels levelsAt(float law, float pan) {
  EffectHarness<Panner> harness(6);
  harness.effect.setParameter(2, law);
  harness.effect.setParameter(1, pan);
  const testing::Stereo out = harness.run(testing::sine(kFrames, kTone, 0.5f));
  // Dividing by the input amplitude 0.5 makes 0 dB mean the tone passes unchanged.
  const double left = testing::toneAmplitude(out.left, kTone, 1024, 2048) / 0.5;
  const double right = testing::toneAmplitude(out.right, kTone, 1024, 2048) / 0.5;
  return {testing::toDb(left), testing::toDb(right)};
}

TEST(Panner, CentreIsUnityAndTheHardSideRisesByTheLawsLevel) {
  struct Case {
    float law;
    double hardSideDb;
  };
  // The hard side rises 1.5 dB per law step, so law 4 gives +6 dB.
  const Case laws[] = {{0, 0.0}, {1, 1.5}, {2, 3.0}, {3, 4.5}, {4, 6.0}};
  for (const Case& c : laws) {
    const ChannelLevels centre = levelsAt(c.law, 0.5f);
    EXPECT_NEAR(centre.left, 0.0, 0.01) << "law " << c.law;
    EXPECT_NEAR(centre.right, 0.0, 0.01) << "law " << c.law;
    const ChannelLevels hardRight = levelsAt(c.law, 1.0f);
    EXPECT_NEAR(hardRight.right, c.hardSideDb, 0.01) << "law " << c.law;
    // Below -200 dB counts as fully muted.
    EXPECT_LT(hardRight.left, -200.0) << "law " << c.law;
    const ChannelLevels hardLeft = levelsAt(c.law, 0.0f);
    EXPECT_NEAR(hardLeft.left, c.hardSideDb, 0.01) << "law " << c.law;
    EXPECT_LT(hardLeft.right, -200.0) << "law " << c.law;
  }
}

TEST(Panner, IsSilentUntilALawIsChosen) {
  EffectHarness<Panner> harness(6);
  harness.effect.setParameter(1, 0.5f);
  const testing::Stereo out = harness.run(testing::sine(1024, kTone, 0.5f));
  for (int c = 0; c < 2; ++c)
    for (float sample : out[c]) ASSERT_EQ(sample, 0.0f);
}

TEST(Panner, GlidesToANewPositionInsteadOfJumping) {
  EffectHarness<Panner> harness(6);
  harness.effect.setParameter(2, 2.0f);
  harness.effect.setParameter(1, 0.5f);
  const testing::Stereo constant = [] {
    testing::Stereo s(kFrames);
    std::fill(s.left.begin(), s.left.end(), 1.0f);
    std::fill(s.right.begin(), s.right.end(), 1.0f);
    return s;
  }();
  // One silent block settles the position at centre before the jump, so the first output sample
  // starts from unity.
  harness.run(testing::Stereo(testing::kBlock));
  harness.effect.setParameter(1, 1.0f);
  const testing::Stereo out = harness.run(constant);
  // No sample-to-sample step anywhere, and the right side heads for +3 dB.
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LT(std::abs(out.right[i] - out.right[i - 1]), 0.002f) << i;
  EXPECT_FLOAT_EQ(out.right[0], 1.0f);
  // Law 2 puts the hard side at +3 dB, a gain of about 1.41, so 1.3 shows the glide is nearly
  // done.
  EXPECT_GT(out.right.back(), 1.3f);
  EXPECT_LT(out.left.back(), 0.2f);
}

}  // namespace
}  // namespace nightjar
