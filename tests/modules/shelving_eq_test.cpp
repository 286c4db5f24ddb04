#include "modules/shelving_eq.h"

#include <gtest/gtest.h>

#include "dsp/halfband_filter.h"
#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;
using testing::Signal;
using testing::Stereo;

// Gain in dB of the equalizer for a sine at `hz`, measured once it has settled.
double gainDbAt(const float (&parameters)[4], double hz) {
  EffectHarness<ShelvingEq> harness(13);
  for (int n = 1; n <= 4; ++n) harness.effect.setParameter(n, parameters[n - 1]);
  // Long enough for ten cycles of the lowest probe after the shelf settles.
  const Stereo out = harness.run(testing::sine(32768, hz, 0.5f));
  return testing::toDb(testing::toneAmplitude(out.left, hz, 16384, 16384) / 0.5);
}

TEST(ShelvingEq, ShelvesLiftOrCutTheirSideAndLeaveTheOther) {
  struct Case {
    float parameters[4];  // low gain, high gain, low corner, high corner
    double hz;
    double expectedDb;
  };
  const Case cases[] = {
      {{6.0f, 0.0f, 100.0f, 8000.0f}, 20.0, 6.0},    {{6.0f, 0.0f, 100.0f, 8000.0f}, 2000.0, 0.0},
      {{-6.0f, 0.0f, 100.0f, 8000.0f}, 20.0, -6.0},  {{-6.0f, 0.0f, 100.0f, 8000.0f}, 2000.0, 0.0},
      {{0.0f, 6.0f, 100.0f, 2000.0f}, 18000.0, 6.0}, {{0.0f, 6.0f, 100.0f, 2000.0f}, 200.0, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(gainDbAt(c.parameters, c.hz), c.expectedDb, 0.1)
        << c.parameters[0] << " " << c.parameters[1] << " at " << c.hz;
}

TEST(ShelvingEq, FlatGainsPassTheSignalThroughTheHalfbandsOnly) {
  EffectHarness<ShelvingEq> harness(13);
  const float parameters[] = {0.0f, 0.0f, 250.0f, 5000.0f};
  for (int n = 1; n <= 4; ++n) harness.effect.setParameter(n, parameters[n - 1]);
  const Stereo input = testing::sine(4096, 3456.0, 0.7f);
  const Stereo out = harness.run(input);

  HalfbandFilter up, down;
  Signal expected(input.size());
  for (std::size_t start = 0; start < input.size(); start += testing::kBlock) {
    float doubled[2 * testing::kBlock];
    up.upsample2x(0, input.left.data() + start, doubled, testing::kBlock);
    down.downsample2x(0, doubled, expected.data() + start, testing::kBlock);
  }
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out.left[i], expected[i], 1e-5f) << i;
}

}  // namespace
}  // namespace nightjar
