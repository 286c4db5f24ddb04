// Envelope modulator and key tracker: their control signals as routes read them.
#include "modules/envelope_modulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/key_tracker.h"
#include "modules/lfo.h"
#include "tests/modules/modulation_rig.h"

namespace nightjar {
namespace {

using modtest::kBlock;
using modtest::kRate;

class EnvelopeModuleTest : public ::testing::Test {
 protected:
  EnvelopeModuleTest() {
    rig.attach(envelope, output);
    // attack 0.1 s, decay 0.2 s to 0.5, release 0.3 s, exponential, ending release
    const float settings[][2] = {{1, 0},    {2, 1},    {3, 1},     {4, 1},     {5, 0.1f}, {6, 0.2f},
                                 {7, 0.5f}, {8, 0.3f}, {11, 0.7f}, {12, 0.7f}, {13, 0.7f}};
    for (const auto& s : settings) envelope.setParameter(static_cast<std::int32_t>(s[0]), s[1]);
  }

  // The control signal at every frame of `blocks` blocks, as a route reads it.
  std::vector<float> run(std::int32_t blocks, std::vector<float>* rates = nullptr) {
    std::vector<float> signal;
    for (std::int32_t b = 0; b < blocks; ++b) {
      envelope.process(kBlock);
      for (std::int32_t i = 0; i < kBlock; ++i) signal.push_back(output.valueAt(i));
      if (rates != nullptr) rates->push_back(envelope.controlRate());
    }
    return signal;
  }

  modtest::Rig rig;
  EnvelopeModule envelope{rig.voicePlace(16, 18)};
  SignalBlock output{2, kBlock};
};

TEST_F(EnvelopeModuleTest, ControlSignalTracesTheEnvelopeFinelyWhereStagesEnd) {
  EXPECT_EQ(run(1)[100], 0.0f);  // before any note: sustain of an empty shape
  EXPECT_EQ(output.frameCount, 1);

  envelope.noteOn(60.0f, 100);
  std::vector<float> rates;
  std::vector<float> signal = run(80, &rates);
  envelope.noteOff();
  const std::vector<float> release = run(60, &rates);
  signal.insert(signal.end(), release.begin(), release.end());

  EnvelopeShape reference;
  reference.sampleRate = kRate;
  reference.envelopeStart(envelope.pending);
  float largestError = 0.0f;
  for (std::size_t n = 0; n < signal.size(); ++n) {
    const float t = static_cast<float>(n) / kRate;
    if (n == 80 * kBlock) {
      reference.time = t;
      reference.envelopeRelease();
    }
    largestError = std::max(largestError, std::abs(signal[n] - reference.envelopeLevelAt(t)));
  }
  EXPECT_LT(largestError, 0.005f);

  // Block 17 holds the end of the attack (0.1 s = frame 4410), block 51 the
  // end of the decay; the sustain needs one value per block.
  EXPECT_EQ(rates[17], 5000.0f);
  EXPECT_EQ(rates[51], 5000.0f);
  EXPECT_FLOAT_EQ(rates[10], 100.0f / 0.1f);
  EXPECT_EQ(rates[60], 50.0f);
  EXPECT_FLOAT_EQ(rates[90], 100.0f / 0.3f);
}

TEST_F(EnvelopeModuleTest, SlopeParameterIsAFactorAndChangesWaitForTheNextNote) {
  envelope.setParameter(3, 0);  // slope on
  envelope.setParameter(9, 0.0f);
  envelope.noteOn(60.0f, 100);
  EXPECT_TRUE(envelope.shape.sustainIsFlat());

  envelope.setParameter(9, 1.0f);  // 20 log10(2) = 6.02 dB per second: doubles in about a second
  EXPECT_TRUE(envelope.shape.sustainIsFlat());
  envelope.noteOn(60.0f, 100);
  run(52);  // past the decay at 0.3 s
  const float atSustain = output.endValue;
  run(172);  // one second on
  EXPECT_NEAR(output.endValue / atSustain, 2.0f, 0.01f);
}

TEST_F(EnvelopeModuleTest, AnLfoItFeedsTakesItsFinerRate) {
  Lfo lfo{rig.voicePlace(17, 17)};
  SignalBlock lfoOutput{2, kBlock};
  rig.attach(lfo, lfoOutput);
  lfo.setParameter(3, 1.0f);  // 1 Hz cosine: one value per block by itself
  lfo.setParameter(4, 1.0f);
  lfo.setParameter(7, 1.0f);  // amplitude fully under the envelope
  lfo.setInput(1, {&envelope, 0});
  envelope.noteOn(60.0f, 100);
  lfo.noteOn(60.0f, 100);
  for (std::int32_t b = 0; b < 18; ++b) {
    envelope.process(kBlock);
    lfo.process(kBlock);
  }
  // Block 17: the attack ends inside it.
  EXPECT_EQ(lfo.controlRate(), 5000.0f);
  EXPECT_EQ(lfoOutput.controlStep, 4);
  envelope.process(kBlock);
  lfo.process(kBlock);
  EXPECT_EQ(lfoOutput.controlStep, 4);  // decay at 100 / 0.2 s = 500 values per second
  EXPECT_NEAR(lfoOutput.endValue,
              envelope.outputBlock(0)->endValue * (0.5f - 0.5f * std::cos(6.2831855f * 19 * kBlock / kRate)), 1e-5f);
}

TEST(KeyTrackModule, MapsPitchAroundTheCentreNoteAndGlidesThroughTheBlock) {
  modtest::Rig rig;
  KeyTrackModule tracker{rig.voicePlace(16, 22)};
  SignalBlock output{2, kBlock};
  rig.attach(tracker, output);
  struct Case {
    float centre, pitch, expected;
  };
  const Case cases[] = {
      {60.0f, 60.0f, 0.0f}, {0.0f, 127.0f, 1.0f}, {127.0f, 0.0f, -1.0f}, {60.9f, 61.0f, 1.0f / 127.0f}};
  for (const Case& c : cases) {
    tracker.setParameter(1, c.centre);
    rig.voice.pitchSignal.channel(0)[0] = c.pitch;
    rig.voice.pitchSignal.endValue = c.pitch;
    tracker.process(kBlock);
    EXPECT_NEAR(output.valueAt(0), c.expected, 1e-6f) << c.centre << " " << c.pitch;
  }
  // A glide from note 60 to 72 over the block reaches half way at its middle.
  tracker.setParameter(1, 60.0f);
  rig.voice.pitchSignal.channel(0)[0] = 60.0f;
  rig.voice.pitchSignal.endValue = 72.0f;
  tracker.process(kBlock);
  EXPECT_EQ(output.frameCount, 1);
  EXPECT_NEAR(output.valueAt(kBlock / 2), 6.0f / 127.0f, 1e-6f);
  EXPECT_NEAR(output.valueAt(kBlock), 12.0f / 127.0f, 1e-6f);
}

}  // namespace
}  // namespace nightjar
