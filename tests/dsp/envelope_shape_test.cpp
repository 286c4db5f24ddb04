// Envelope shape: stages, curve forms, release modes and control rates, traced over time.
#include "dsp/envelope_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nightjar {
namespace {

constexpr float kSampleRate = 44100.0f;

// Baseline for the tests: hold, slope and delays switched off, release mode 1, and a 0.1 s attack
// followed by a 0.2 s decay to 0.5, so sustain begins at 0.3 s; the release takes 0.3 s.
EnvelopeSettings plainSettings() {
  EnvelopeSettings s;
  s.curveMode = 0;
  s.releaseMode = 1;
  s.holdAndSlopeOff = 1;
  s.delaysOff = 1;
  s.attackTime = 0.1f;
  s.decayTime = 0.2f;
  s.sustainLevel = 0.5f;
  s.releaseTime = 0.3f;
  s.attackShape = s.decayShape = s.releaseShape = 0.7f;
  return s;
}

// The level every `step` seconds of a note released at `releaseAt`.
std::vector<float> traceNote(const EnvelopeSettings& settings, float releaseAt, float duration, float step) {
  EnvelopeShape shape;
  shape.sampleRate = kSampleRate;
  shape.envelopeStart(settings);
  std::vector<float> levels;
  // Entry i holds the level at i * step seconds, so with a 1 ms step levels[300] is the level at
  // 0.3 s.
  for (std::int32_t i = 0; static_cast<float>(i) * step < duration; ++i) {
    // Time is set before the release check, so envelopeRelease, which takes no argument, stamps
    // the release with this step's time.
    shape.time = static_cast<float>(i) * step;
    if (!shape.released && shape.time >= releaseAt) shape.envelopeRelease();
    levels.push_back(shape.envelopeLevelAt(shape.time));
  }
  return levels;
}

// With no attack the level is full at once; with delays on, it stays at 0 until the 0.05 s delay
// has passed.
TEST(EnvelopeShape, ZeroAttackStartsAtFullLevel) {
  EnvelopeSettings s = plainSettings();
  s.attackTime = 0.0f;
  EnvelopeShape shape;
  shape.envelopeStart(s);
  EXPECT_EQ(shape.envelopeLevelAt(0.0f), 1.0f);

  s.delaysOff = 0;
  s.delayTime = 0.05f;
  shape.envelopeStart(s);
  EXPECT_EQ(shape.envelopeLevelAt(0.049f), 0.0f);
  EXPECT_EQ(shape.envelopeLevelAt(0.05f), 1.0f);
}

// Releasing at 0.03 s, inside the attack, does not cut the note short: the attack still peaks, the
// decay still reaches sustain at 0.3 s, and the release starts only there.
TEST(EnvelopeShape, ReleaseDuringAttackStillPeaksDecaysThenReleases) {
  const float step = 0.001f;
  const std::vector<float> levels = traceNote(plainSettings(), 0.03f, 0.7f, step);
  float peak = 0.0f;
  for (std::size_t i = 0; i < 100; ++i) peak = std::max(peak, levels[i]);
  EXPECT_GT(peak, 0.99f);
  EXPECT_NEAR(levels[100], 1.0f, 1e-6f);  // attack end
  EXPECT_NEAR(levels[299], 0.5f, 0.01f);  // decay reaches sustain at 0.3 s
  EXPECT_NEAR(levels[300], 0.5f, 1e-5f);  // the release starts from there
  // The release must never rise; it has to reach 0 by 0.6 s, which is 0.3 s of release after 0.3
  // s.
  for (std::size_t i = 301; i < 600; ++i) ASSERT_LE(levels[i], levels[i - 1]) << i;
  EXPECT_EQ(levels[600], 0.0f);  // mode 1 ends after the release time
  EXPECT_EQ(levels.back(), 0.0f);
}

TEST(EnvelopeShape, ReleaseModesAndReleaseDelay) {
  EnvelopeSettings s = plainSettings();
  EnvelopeShape shape;
  shape.sampleRate = kSampleRate;

  // Mode 0: an open exponential that never ends but keeps falling.
  s.releaseMode = 0;
  shape.envelopeStart(s);
  shape.time = 1.0f;
  shape.envelopeRelease();
  EXPECT_NEAR(shape.envelopeLevelAt(1.0f), 0.5f, 1e-5f);
  EXPECT_EQ(shape.envelopeStageAt(1000.0f), EnvelopeStage::Release);
  EXPECT_GT(shape.envelopeLevelAt(2.0f), 0.0f);
  // One second after the release the level is below a thousandth of its 0.5 start, yet still above
  // 0.
  EXPECT_LT(shape.envelopeLevelAt(2.0f), 0.5f * 0.001f);
  EXPECT_LT(shape.envelopeLevelAt(3.0f), shape.envelopeLevelAt(2.0f));

  // Mode 2 drops to 0 as soon as the release begins, here after a delay.
  s.releaseMode = 2;
  s.delaysOff = 0;
  s.releaseDelay = 0.25f;
  shape.envelopeStart(s);
  shape.time = 1.0f;
  shape.envelopeRelease();
  // Sustain holds at 0.5 through the 0.25 s release delay, so the drop comes at 1.25 s.
  EXPECT_EQ(shape.envelopeLevelAt(1.249f), 0.5f);
  EXPECT_EQ(shape.envelopeLevelAt(1.25f), 0.0f);
  EXPECT_EQ(shape.envelopeStageAt(1.25f), EnvelopeStage::Ended);
}

TEST(EnvelopeShape, HalfShapesInCurveModeAreStraightLines) {
  EnvelopeSettings s = plainSettings();
  s.curveMode = 1;
  s.attackShape = s.decayShape = s.releaseShape = 0.5f;
  EnvelopeShape shape;
  shape.envelopeStart(s);
  shape.time = 0.5f;
  shape.envelopeRelease();
  // t builds up float error as it steps, but every expected segment meets the next at its
  // boundary, so a t on either side of a stage edge still matches.
  for (float t = 0.0f; t < 0.8f; t += 0.01f) {
    float line;
    if (t < 0.1f)
      line = t / 0.1f;
    else if (t < 0.3f)
      line = 1.0f - 0.5f * (t - 0.1f) / 0.2f;
    else if (t < 0.5f)
      line = 0.5f;
    else
      line = std::max(0.0f, 0.5f - (t - 0.5f) / 0.3f);  // the tail of a full-height release
    ASSERT_NEAR(shape.envelopeLevelAt(t), line, 2e-5f) << t;
  }
}

// Each case is traced in 0.1 ms steps with a release at 0.6 s. A jump of 0.01 or more between
// neighbouring steps would show a break where one stage hands over to the next. The cases cover
// both curve and release modes, a very small shape, a hold, and falling and rising sustain slopes.
TEST(EnvelopeShape, EveryFormRunsContinuouslyThroughItsStages) {
  struct Case {
    std::int32_t curveMode, releaseMode;
    float shape, slope, hold;
  };
  const Case cases[] = {
      {0, 1, 0.7f, 0.0f, 0.0f}, {0, 1, 0.02f, 0.0f, 0.0f}, {1, 1, 0.2f, 0.0f, 0.0f},
      {1, 1, 0.9f, 0.0f, 0.1f}, {0, 0, 0.7f, -6.0f, 0.1f}, {1, 0, 0.7f, 3.0f, 0.0f},
  };
  const float step = 0.0001f;
  for (const Case& c : cases) {
    EnvelopeSettings s = plainSettings();
    s.curveMode = c.curveMode;
    s.releaseMode = c.releaseMode;
    s.attackShape = s.decayShape = s.releaseShape = c.shape;
    s.holdAndSlopeOff = 0;
    s.sustainSlope = c.slope;
    s.holdTime = c.hold;
    const std::vector<float> levels = traceNote(s, 0.6f, 1.2f, step);
    float largestJump = 0.0f;
    for (std::size_t i = 1; i < levels.size(); ++i)
      largestJump = std::max(largestJump, std::abs(levels[i] - levels[i - 1]));
    EXPECT_LT(largestJump, 0.01f) << "curve " << c.curveMode << " release " << c.releaseMode << " shape " << c.shape;
  }
}

TEST(EnvelopeShape, SlopedSustainHalvesEverySixOverSlopeSeconds) {
  EnvelopeSettings s = plainSettings();
  s.holdAndSlopeOff = 0;
  s.sustainSlope = -6.0f;
  EnvelopeShape shape;
  shape.envelopeStart(s);
  EXPECT_NEAR(shape.envelopeLevelAt(0.3f), 0.5f, 1e-5f);
  // With a slope of -6 one halving takes 6 / 6 = 1 s: 0.5 at the start of sustain, 0.25 one second
  // later.
  EXPECT_NEAR(shape.envelopeLevelAt(1.3f), 0.25f, 1e-5f);
  EXPECT_NEAR(shape.envelopeLevelAt(2.3f), 0.125f, 1e-5f);

  s.sustainSlope = 0.01f;  // still flat
  shape.envelopeStart(s);
  EXPECT_TRUE(shape.sustainIsFlat());
  EXPECT_EQ(shape.envelopeLevelAt(5.0f), 0.5f);
  s.holdAndSlopeOff = 1;  // the switch ignores any slope
  s.sustainSlope = -6.0f;
  shape.envelopeStart(s);
  EXPECT_EQ(shape.envelopeLevelAt(5.0f), 0.5f);
}

TEST(EnvelopeShape, ControlRateIsFineWhereAStageEnds) {
  EnvelopeSettings s = plainSettings();
  EnvelopeShape shape;
  shape.sampleRate = kSampleRate;
  shape.envelopeStart(s);
  // Inside the attack the rate is 100 / 0.1 s = 1000; sampleRate is set so the 256-sample block
  // can be timed.
  EXPECT_FLOAT_EQ(shape.envelopeControlRate(256), 100.0f / 0.1f);  // inside the attack
  // The attack ends 100 samples into this 256-sample block.
  shape.time = 0.1f - 100.0f / kSampleRate;                        // the attack ends in this block
  EXPECT_EQ(shape.envelopeControlRate(256), 5000.0f);
  shape.time = 0.15f;
  EXPECT_FLOAT_EQ(shape.envelopeControlRate(256), 100.0f / 0.2f);
  shape.time = 1.0f;
  EXPECT_EQ(shape.envelopeControlRate(256), 50.0f);
  shape.envelopeRelease();
  shape.time = 1.01f;
  EXPECT_FLOAT_EQ(shape.envelopeControlRate(256), 100.0f / 0.3f);
}

}  // namespace
}  // namespace nightjar
