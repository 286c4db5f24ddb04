/*
 * Tests voice choice and whole-instrument playing: chooseVoice scoring, a replayed note reusing
 * its voice, monophonic glide and retrigger, the velocity gain curve, and the instrument going
 * inactive once its tail runs out. The chooseVoice tests set Voice fields such as gate, note,
 * level, sounding and reportsActivity directly to steer the score, while the others use the
 * fixture's gate patch and render blocks through renderInstrument.
 */
#include "engine/instrument.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/engine/instrument_fixture.h"

namespace nightjar {
namespace {

using testing::gateSource;

// Makes every voice count as active through its held key alone.
void holdAllVoices(Instrument& instrument) {
  // Each voice holds a distinct note equal to its index, which lets the tests below make note 9
  // match voice 9.
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    Voice& voice = instrument.voice(v);
    voice.reportsActivity = false;
    voice.gate = true;
    voice.note = v;
  }
}

TEST(ChooseVoice, TakesTheFirstFreeVoiceElseTheBestScore) {
  auto instrument = testing::makeInstrument();
  // On a fresh instrument no voice is in use, so the first one is free.
  EXPECT_EQ(instrument->chooseVoice(60), 0);
  holdAllVoices(*instrument);
  EXPECT_EQ(instrument->chooseVoice(60), 0);  // all equal: the lowest number
  instrument->voice(6).level[0] = 0.5f;
  instrument->voice(0).level[0] = 0.1f;
  instrument->voice(3).level[1] = 0.2f;
  // After this, voice 0 holds 0.1 and every other voice at least 0.3 on channel 0, making voice 0
  // the quietest.
  for (std::int32_t v = 1; v < kVoiceCount; ++v) instrument->voice(v).level[0] += 0.3f;
  EXPECT_EQ(instrument->chooseVoice(60), 0);  // the quietest
  EXPECT_EQ(instrument->chooseVoice(9), 9);   // same note: +400
  // Voice 12 is made sounding with its gate off and level 0, so it earns the released bonus and is
  // quieter than voice 9.
  instrument->voice(12).reportsActivity = true;
  instrument->voice(12).sounding = true;
  instrument->voice(12).gate = false;
  instrument->voice(12).level[0] = 0.0f;
  EXPECT_EQ(instrument->chooseVoice(9), 12);  // released (+400) and quieter than voice 9
  // Voice 20 reports activity but is not sounding, so it counts as free and wins over any scored
  // voice.
  instrument->voice(20).reportsActivity = true;
  instrument->voice(20).gate = false;
  EXPECT_EQ(instrument->chooseVoice(9), 20);  // not sounding: free
}

TEST(ChooseVoice, EveryScoreZeroTakesTheLowestVoice) {
  auto instrument = testing::makeInstrument();
  holdAllVoices(*instrument);
  // Levels of 20 on both channels leave every voice with a score of zero; the tie goes to voice 0.
  for (std::int32_t v = 0; v < kVoiceCount; ++v) instrument->voice(v).level[0] = instrument->voice(v).level[1] = 20.0f;
  EXPECT_EQ(instrument->chooseVoice(99), 0);
}

TEST(Polyphony, ReplayingAHeldNoteReusesItsReleasedVoice) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  // Ringing sources keep every voice busy, so the kVoiceCount notes fill all voices, voice n
  // taking note 40 + n.
  for (std::int32_t v = 0; v < kVoiceCount; ++v) gateSource(*instrument, v).ringing = true;
  SignalBlock bus(2, 256);
  for (int n = 0; n < kVoiceCount; ++n) instrument->postNoteOn(40 + n, 100);
  instrument->renderInstrument(bus);
  // Note 45 is still held in voice 5, and the replay lands in that same voice rather than taking
  // voice 0 from note 40.
  instrument->postNoteOn(45, 100);
  instrument->consumeEvents(256);
  EXPECT_EQ(instrument->voice(5).note, 45);
  EXPECT_TRUE(instrument->voice(5).gate);
  EXPECT_EQ(instrument->voice(0).note, 40);
}

TEST(Monophony, GlidesThereAndBackAndRetriggersAtItsVelocity) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  instrument->postSetParameter(3000010, 1.0f);
  // The glide lasts exactly ten 256-frame blocks at 44100 Hz.
  instrument->postSetParameter(3000020, 10.0f * 256.0f / 44100.0f);  // ten blocks
  instrument->postSetParameter(3000030, 0.5f);
  instrument->postSetParameter(3000040, 128.0f);
  SignalBlock bus(2, 256);
  Voice& voice = instrument->voice(0);
  const auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) instrument->renderInstrument(bus);
    // Returns the voice's pitch at the end of the last rendered block.
    return voice.pitchSignal.endValue;
  };

  instrument->postNoteOn(60, 100);
  EXPECT_FLOAT_EQ(render(1), 60.0f);
  instrument->postNoteOn(64, 127);
  // After five of the ten glide blocks the pitch is half way from 60 to 64.
  EXPECT_NEAR(render(5), 62.0f, 0.001f);  // linear: half way after half the time
  EXPECT_NEAR(render(5), 64.0f, 0.001f);
  // The source's pitch is still the one from note 60, so the legato note did not restart the
  // voice.
  EXPECT_EQ(gateSource(*instrument, 0).lastPitch, 60.0f);  // the envelopes were not restarted
  instrument->postNoteOff(64);
  // Releasing 64 while 60 is held glides back to 60 over another ten blocks with the gate still
  // on.
  EXPECT_NEAR(render(10), 60.0f, 0.001f);
  EXPECT_TRUE(voice.gate);
  instrument->postNoteOff(60);
  render(1);
  EXPECT_FALSE(voice.gate);

  instrument->postSetParameter(3000040, 100.0f);
  instrument->postNoteOn(50, 90);
  instrument->postNoteOn(55, 100);  // at the retrigger velocity: a new note
  render(1);
  // The retriggered note may sit in voice 0 or voice 1; whichever still has its gate on is the
  // current one.
  const std::int32_t current = voice.gate ? 0 : 1;
  EXPECT_EQ(instrument->voice(current).note, 55);
  EXPECT_EQ(gateSource(*instrument, current).lastPitch, 55.0f);
  instrument->postNoteOff(55);
  render(1);
  for (std::int32_t v = 0; v < kVoiceCount; ++v) EXPECT_FALSE(instrument->voice(v).gate) << v;
}

TEST(Instrument, VelocityScalesTheVoiceFromMinusFortyDecibels) {
  // Velocity 127 gives unity gain, velocity 0 gives 0.01, which is -40 dB.
  for (const auto& [velocity, gain] : {std::pair{127, 1.0f}, std::pair{0, 0.01f}}) {
    auto instrument = testing::makeInstrument();
    testing::buildGatePatch(*instrument);
    instrument->postSetParameter(3000050, 1.0f);
    instrument->postNoteOn(60, velocity);
    SignalBlock bus(2, 256);
    instrument->renderInstrument(bus);
    EXPECT_NEAR(bus.channel(0)[0], gain, gain * 1e-4f) << velocity;
  }
}

TEST(Instrument, FallsSilentOnceItsOutputStaysQuietForLongerThanItsTail) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  for (std::int32_t v = 0; v < kVoiceCount; ++v) gateSource(*instrument, v).tail = 0.5f;
  SignalBlock bus(2, 256);
  instrument->renderInstrument(bus);
  EXPECT_FALSE(instrument->active);  // never played: renders nothing
  instrument->postNoteOn(60, 127);
  for (int b = 0; b < 10; ++b) instrument->renderInstrument(bus);
  EXPECT_TRUE(instrument->active);
  instrument->postNoteOff(60);
  int blocks = 0;
  while (instrument->active && blocks < 1000) {
    instrument->renderInstrument(bus);
    ++blocks;
  }
  // 0.5 s × 44100 / 256 = 86.13, so at least 87 blocks, with up to 8 more allowed.
  const int tailBlocks = static_cast<int>(std::ceil(0.5 * 44100.0 / 256.0));
  EXPECT_GE(blocks, tailBlocks);
  EXPECT_LE(blocks, tailBlocks + 8);
}

}  // namespace
}  // namespace nightjar
