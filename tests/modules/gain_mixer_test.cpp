/*
 * Checks the gain mixer and the channel splitter without the engine. Two held gate sources at
 * levels 0.5 and 0.25 feed the mixer, and each fixture run processes both sources, then the mixer,
 * then marks the mixer processed. The tests cover a dB gain per input, the ramp that follows a
 * gain change, an unmarked mixer leaving its output alone, activity that follows the used inputs,
 * and the split writing each side to its own output.
 */
#include "modules/gain_mixer.h"

#include <cmath>

#include <gtest/gtest.h>

#include "modules/voice_routing.h"
#include "tests/support/test_modules.h"

namespace nightjar {
namespace {

using testing::GateSource;

struct MixerFixture : ::testing::Test {
  MixerFixture() {
    for (auto* source : {&first, &second}) {
      source->setOutputBlock(0, source == &first ? &firstBlock : &secondBlock);
      source->held = true;
      source->setSampleRate(44100.0f);
    }
    first.level = 0.5f;
    second.level = 0.25f;
    mixer.setOutputBlock(0, &output);
    mixer.setSampleRate(44100.0f);
    // The mixer starts marked so that it writes its output; the unmarked-mixer test clears the
    // mark to compare.
    mixer.mark();
  }
  void run() {
    first.process(256);
    second.process(256);
    // The sources run first so that the mixer reads this block's gate levels and not stale ones.
    mixer.process(256);
    mixer.markProcessed();
  }

  InstrumentContext instrument;
  GateSource first{ModulePlace{nullptr, &instrument, 1, 99}};
  GateSource second{ModulePlace{nullptr, &instrument, 2, 99}};
  GainMixer mixer{ModulePlace{nullptr, &instrument, 5, 3}, 4};
  SignalBlock firstBlock{2, 256}, secondBlock{2, 256}, output{2, 256};
};

TEST_F(MixerFixture, EachInputPassesThroughItsOwnGain) {
  mixer.setInput(0, {&first, 0});
  mixer.setInput(2, {&second, 0});
  // The expected sum shows that parameter 1 sets input 0's gain and parameter 3 sets input 2's, in
  // dB. -6.0206 dB is 0.5 and 20 dB is 10, so the sum is 0.5·0.5 + 0.25·10 = 2.75.
  mixer.setParameter(1, -6.0206f);
  mixer.setParameter(3, 20.0f);
  run();
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(output.channel(c)[100], 0.5f * 0.5f + 0.25f * 10.0f, 1e-4f);
}

TEST_F(MixerFixture, AChangeWhileSoundingRampsInsteadOfJumping) {
  mixer.setInput(0, {&first, 0});
  run();
  mixer.setParameter(1, -20.0f);
  run();
  const float* samples = output.channel(0);
  EXPECT_NEAR(samples[0], 0.5f, 1e-4f);  // from where it was
  // The 20 dB deviation shrinks by a sixth in a block: about -3.2 dB, not a jump to 0.05.
  EXPECT_NEAR(samples[255], 0.5f * std::pow(10.0f, -3.24f / 20.0f), 0.005f);
  // No sample rises above the one before it, so the ramp falls without overshoot.
  for (int i = 1; i < 256; ++i) EXPECT_LE(samples[i], samples[i - 1]);
}

TEST_F(MixerFixture, UnmarkedMixerLeavesItsOutputButAdvancesSmoothing) {
  mixer.setInput(0, {&first, 0});
  run();
  mixer.setParameter(1, -20.0f);
  mixer.unmark();
  // The 42 marks a frame that an unmarked mixer must leave as it was.
  output.channel(0)[7] = 42.0f;
  run();
  EXPECT_EQ(output.channel(0)[7], 42.0f);
  // This slot is read after parameter 1 changed; a nonzero step shows the gain kept ramping even
  // though no output was written.
  EXPECT_NE(mixer.parameterSlot(0).smoothStep, 0.0f);
}

TEST_F(MixerFixture, ActiveWhileAnyUsedInputIs) {
  GainMixer amplifier{ModulePlace{nullptr, &instrument, 5, 5}, 1};
  amplifier.setInput(1, {&first, 0});
  EXPECT_FALSE(amplifier.isActive(true));  // type 5 asks input 1 only
  amplifier.setInput(0, {&second, 0});
  EXPECT_TRUE(amplifier.isActive(true));
  mixer.setInput(3, {&first, 0});
  EXPECT_TRUE(mixer.isActive(true));
  first.held = false;
  // Activity is asked for again only after forgetActivity, so the answer reflects the source no
  // longer being held.
  mixer.forgetActivity();
  EXPECT_FALSE(mixer.isActive(true));
}

TEST(ChannelSplit, SendsEachSideToItsOwnOutput) {
  InstrumentContext instrument;
  GateSource source{ModulePlace{nullptr, &instrument, 1, 99}};
  ChannelSplitModule split{ModulePlace{nullptr, &instrument, 2, 7}};
  SignalBlock input{2, 256}, left{2, 256}, right{2, 256};
  source.setOutputBlock(0, &input);
  split.setOutputBlock(0, &left);
  split.setOutputBlock(1, &right);
  split.setInput(0, {&source, 0});
  input.channel(0)[3] = 1.0f;
  input.channel(1)[4] = 2.0f;
  // The nines sit in the channels each output must not carry, and the expected zeros show that the
  // split overwrites them.
  right.channel(0)[3] = left.channel(1)[4] = 9.0f;
  split.process(256);
  EXPECT_EQ(left.channel(0)[3], 1.0f);
  EXPECT_EQ(left.channel(1)[4], 0.0f);
  EXPECT_EQ(right.channel(0)[3], 0.0f);
  EXPECT_EQ(right.channel(1)[4], 2.0f);
  EXPECT_FALSE(split.isActive(true));  // its source is silent
}

}  // namespace
}  // namespace nightjar
