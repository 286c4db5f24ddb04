// Amplitude envelope: gain against an independent envelope, retrigger, voice-finished test.
#include "modules/amplitude_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/modules/modulation_rig.h"

namespace nightjar {
namespace {

using modtest::kBlock;
using modtest::kRate;

// A constant 1.0 on both channels through the envelope, so its output is the gain.
class AmpEnvelopeTest : public ::testing::Test {
 protected:
  AmpEnvelopeTest() {
    source.fill(1.0f);
    rig.attach(envelope, output);
    envelope.setInput(0, {&source, 0});
    // The song's usual form: exponential segments, ending release, no hold or delays.
    const float settings[][2] = {{1, 0},        {2, 1},    {3, 1}, {4, 1},     {5, 0.05f}, {6, 0.1f},
                                 {7, -6.0206f}, {8, 0.2f}, {9, 0}, {11, 0.7f}, {12, 0.7f}, {13, 0.7f}};
    for (const auto& s : settings) envelope.setParameter(static_cast<std::int32_t>(s[0]), s[1]);
  }

  // Processes blocks and returns channel 0 of each, joined.
  std::vector<float> run(std::int32_t blocks) {
    std::vector<float> samples;
    for (std::int32_t b = 0; b < blocks; ++b) {
      source.fill(1.0f);
      envelope.process(kBlock);
      EXPECT_EQ(output.channel(0)[kBlock / 2], output.channel(1)[kBlock / 2]);
      samples.insert(samples.end(), output.channel(0), output.channel(0) + kBlock);
    }
    return samples;
  }

  // What the graph does after each block: a fresh query.
  bool active() {
    envelope.forgetActivity();
    return envelope.isActive(true);
  }

  modtest::Rig rig;
  modtest::HandSource source{rig.voicePlace(0, 0)};
  AmpEnvelopeModule envelope{rig.voicePlace(1, 2)};
  SignalBlock output{2, kBlock};
};

TEST_F(AmpEnvelopeTest, GainFollowsTheEnvelopeWithoutSteps) {
  EXPECT_FALSE(active());  // never started
  envelope.noteOn(60.0f, 100);
  std::vector<float> gains = run(60);  // 0.35 s: attack, decay, sustain
  envelope.noteOff();
  const std::vector<float> release = run(60);
  gains.insert(gains.end(), release.begin(), release.end());

  // An independent shape evaluated at every sample.
  EnvelopeSettings settings = envelope.pending;
  EnvelopeShape reference;
  reference.sampleRate = kRate;
  reference.envelopeStart(settings);
  float largestError = 0.0f;
  float largestStep = 0.0f;
  float steepestCurve = 0.0f;
  float previousLevel = 0.0f;
  for (std::size_t n = 0; n < gains.size(); ++n) {
    const float t = static_cast<float>(n) / kRate;
    if (n == 60 * kBlock) {
      reference.time = t;
      reference.envelopeRelease();
    }
    const float level = reference.envelopeLevelAt(t);
    largestError = std::max(largestError, std::abs(gains[n] - level));
    if (n > 0) {
      largestStep = std::max(largestStep, std::abs(gains[n] - gains[n - 1]));
      steepestCurve = std::max(steepestCurve, std::abs(level - previousLevel));
    }
    previousLevel = level;
  }
  EXPECT_LT(largestError, 0.01f);
  // Ramped: no sample moves further than the envelope itself does at its steepest.
  EXPECT_LE(largestStep, steepestCurve * 1.01f);
  EXPECT_NEAR(gains[40 * kBlock], 0.5f, 1e-4f);  // sustain at -6.02 dB
  EXPECT_EQ(gains.back(), 0.0f);
}

TEST_F(AmpEnvelopeTest, RetriggerDropsTheGainToZeroAndRampsAgain) {
  envelope.noteOn(60.0f, 100);
  run(40);
  EXPECT_NEAR(output.channel(0)[kBlock - 1], 0.5f, 1e-3f);
  envelope.noteOn(62.0f, 100);
  const std::vector<float> gains = run(1);
  EXPECT_EQ(gains[0], 0.0f);
  EXPECT_GT(gains[kBlock - 1], gains[1]);
  EXPECT_LT(gains[kBlock - 1], 0.5f);
}

TEST_F(AmpEnvelopeTest, OpenReleaseFinishesTheVoiceBelowMinus72Decibels) {
  envelope.setParameter(2, 0);  // open release: the envelope itself never ends
  envelope.noteOn(60.0f, 100);
  run(40);
  envelope.noteOff();
  std::int32_t blocks = 0;
  float lastGain = 1.0f;
  while (active() && blocks < 2000) {
    lastGain = run(1).back();
    ++blocks;
  }
  ASSERT_LT(blocks, 2000);
  EXPECT_EQ(envelope.shape.envelopeStageAt(envelope.shape.time), EnvelopeStage::Release);
  // It ends in the first block whose end lies below -72 dB; one block of this
  // release falls by about 1.7 dB.
  const float endDb = 20.0f * std::log10(lastGain);
  EXPECT_LT(endDb, -72.0f);
  EXPECT_GT(endDb, -74.0f);
}

TEST_F(AmpEnvelopeTest, ReleaseDelayKeepsTheVoiceAliveAndModeTwoEndsAtItsEnd) {
  envelope.setParameter(4, 0);        // delays on
  envelope.setParameter(15, 0.1f);    // 0.1 s release delay
  envelope.setParameter(7, -200.0f);  // sustain already far below -72 dB
  envelope.setParameter(2, 2);        // the envelope ends when its release begins
  envelope.noteOn(60.0f, 100);
  run(80);
  envelope.noteOff();
  std::int32_t activeBlocks = 0;
  while (active() && activeBlocks < 100) {
    run(1);
    ++activeBlocks;
  }
  EXPECT_EQ(activeBlocks, static_cast<std::int32_t>(std::ceil(0.1f * kRate / kBlock)));
}

TEST_F(AmpEnvelopeTest, WithoutInputTheOutputIsSilentAndTimeStands) {
  envelope.noteOn(60.0f, 100);
  envelope.setInput(0, {});
  output.channel(0)[3] = 0.7f;
  envelope.process(kBlock);
  EXPECT_EQ(output.channel(0)[3], 0.0f);
  EXPECT_EQ(envelope.shape.time, 0.0f);
  EXPECT_FALSE(active());
}

}  // namespace
}  // namespace nightjar
