// Envelopes inside an instrument: a type-2 envelope ends its voice, a type-18
// envelope drives a mixer gain through a modulation route.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/envelope_shape.h"
#include "engine/instrument.h"
#include "tests/engine/instrument_fixture.h"

namespace nightjar {
namespace {

using testing::connect;
using testing::create;
using testing::GateSource;

// Matches the 44100 Hz and 256-frame blocks that makeInstrument sets, so block k of a note ends at
// k × 256 / 44100 seconds, which is the time the reference envelope is read at below.
constexpr float kRate = 44100.0f;
constexpr std::int32_t kBlock = 256;

// Passes its input on and keeps channel 0 of every block it sees.
class Recorder final : public Module {
 public:
  explicit Recorder(const ModulePlace& place) : Module(place, 1, 1, 0) {}
  void process(std::int32_t frames) override {
    const SignalBlock* input = inputBlock(0);
    // When the graph hands this module the same block for input and output, the signal is already
    // in place; otherwise it is copied so the voice output downstream still hears it.
    if (input != outputBlock(0)) input->copyTo(*outputBlock(0));
    // Each call appends exactly `frames` values, so 120 rendered blocks leave 120 × 256 samples,
    // as the second test asserts.
    samples.insert(samples.end(), input->channel(0), input->channel(0) + frames);
  }
  // Activity is taken from the input, so the recorder never keeps a voice alive on its own.
  bool isActive(bool remember) override { return followInputActivity(remember); }
  std::vector<float> samples;
};

// A source that never falls silent by itself, like an oscillator, in slot 1 of
// every voice, and the instrument graph's voice mix and output.
std::unique_ptr<Instrument> instrumentWithEndlessSource() {
  auto instrument = testing::makeInstrument();
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    Voice& voice = instrument->voice(v);
    auto source = std::make_unique<GateSource>(ModulePlace{&voice, instrument.get(), 1, 99});
    // A ringing source stays active for ever, so only an envelope placed after it can end the
    // voice.
    source->ringing = true;
    voice.voiceGraph.installModule(std::move(source));
  }
  create(*instrument, 1, 4, 0);
  create(*instrument, 1, 5, 29);
  connect(*instrument, 1, 0, 29, 0);
  return instrument;
}

// Exponential segments, ending release, no hold or delays: the song's form.
void setEnvelope(Instrument& instrument, std::int32_t moduleAddress, float sustain) {
  // Each pair is a parameter number and its value, sent to moduleAddress + number × 10: with 2000,
  // number 7 (sustain) goes to 2070. The pairs follow referenceSettings field by field.
  const float settings[][2] = {{1, 0},       {2, 1},    {3, 1},     {4, 1},     {5, 0.02f}, {6, 0.1f},
                               {7, sustain}, {8, 0.2f}, {11, 0.7f}, {12, 0.7f}, {13, 0.7f}};
  for (const auto& s : settings)
    instrument.postSetParameter(moduleAddress + static_cast<std::int32_t>(s[0]) * 10, s[1]);
}

// The same envelope as setEnvelope gives the instrument, built for an EnvelopeShape computed
// independently, so the instrument's timing can be checked against it.
EnvelopeSettings referenceSettings(float sustainLevel) {
  return {.curveMode = 0,
          .releaseMode = 1,
          .holdAndSlopeOff = 1,
          .delaysOff = 1,
          .attackTime = 0.02f,
          .decayTime = 0.1f,
          .sustainLevel = sustainLevel,
          .releaseTime = 0.2f,
          .attackShape = 0.7f,
          .decayShape = 0.7f,
          .releaseShape = 0.7f};
}

TEST(EnvelopeInInstrument, AmplitudeEnvelopeEndsTheVoiceAfterItsRelease) {
  auto instrument = instrumentWithEndlessSource();
  // Voice chain: source in slot 1, type-2 envelope in slot 2, voice output mixer in slot 32.
  create(*instrument, 0, 2, 2);
  connect(*instrument, 0, 1, 2, 0);
  create(*instrument, 0, 3, 32);
  connect(*instrument, 0, 2, 32, 0);
  // The sustain here is -6.0206, which is 20·log10(0.5), while the reference below is given the
  // level 0.5.
  setEnvelope(*instrument, 2000, -6.0206f);
  // Applies the patch commands and parameters before the note is posted.
  instrument->consumeEvents(0);

  SignalBlock bus(2, kBlock);
  instrument->postNoteOn(60, 127);
  // 40 blocks are about 0.23 s, well past the 0.02 s attack and 0.1 s decay, so the note is
  // released from its sustain level.
  for (std::int32_t b = 0; b < 40; ++b) instrument->renderInstrument(bus);
  ASSERT_TRUE(instrument->voice(0).isVoiceActive());
  instrument->postNoteOff(60);
  std::int32_t blocks = 0;
  // The 1000-block cap turns a voice that never ends into a failed expectation instead of a hang.
  while (instrument->voice(0).isVoiceActive() && blocks < 1000) {
    instrument->renderInstrument(bus);
    ++blocks;
  }
  // The first block whose end lies below -72 dB on the released curve.
  EnvelopeShape reference;
  reference.sampleRate = kRate;
  reference.envelopeStart(referenceSettings(0.5f));
  reference.time = 40.0f * kBlock / kRate;
  reference.envelopeRelease();
  // Starts at 1 because the first block rendered after the note-off ends at block 41; the count
  // then matches the number of renders until the voice reported inactive.
  std::int32_t expected = 1;
  while (reference.envelopeLevelAt((40.0f + static_cast<float>(expected)) * kBlock / kRate) >= 0.00025118864f)
    ++expected;
  EXPECT_EQ(blocks, expected);

  // Once its voice has ended the instrument falls silent too.
  for (std::int32_t b = 0; b < 200 && instrument->active; ++b) instrument->renderInstrument(bus);
  EXPECT_FALSE(instrument->active);
}

TEST(EnvelopeInInstrument, ModulatorEnvelopeRampsAMixerGainWithinEachBlock) {
  auto instrument = instrumentWithEndlessSource();
  // Voice chain: source in slot 1, mixer in slot 2, Recorder in slot 3, voice output in slot 32;
  // the recorder keeps the mixer's output, which the test reads as its gain.
  create(*instrument, 0, 3, 2);
  connect(*instrument, 0, 1, 2, 0);
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    Voice& voice = instrument->voice(v);
    voice.voiceGraph.installModule(std::make_unique<Recorder>(ModulePlace{&voice, instrument.get(), 3, 98}));
  }
  connect(*instrument, 0, 2, 3, 0);
  create(*instrument, 0, 3, 32);
  connect(*instrument, 0, 3, 32, 0);
  instrument->postSetParameter(2010, -60.0f);  // mixer gain -60 dB, raised by 60 dB x envelope
  // A type-18 envelope in modulation slot 17 of every voice, the module that 2017000 names below.
  create(*instrument, 2, 18, 17);
  setEnvelope(*instrument, 2017000, 0.5f);
  // The gain in dB is -60 + 60 × envelope level: level 1 gives 0 dB, sustain 0.5 gives -30 dB.
  instrument->postModRouting({.op = AddRoute, .targetAddress = 2001, .sourceAddress = 2017000, .amount = 60.0f});
  instrument->consumeEvents(0);

  SignalBlock bus(2, kBlock);
  instrument->postNoteOn(60, 127);
  for (std::int32_t b = 0; b < 60; ++b) instrument->renderInstrument(bus);
  instrument->postNoteOff(60);
  for (std::int32_t b = 0; b < 60; ++b) instrument->renderInstrument(bus);

  const std::vector<float>& gains = static_cast<Recorder&>(*instrument->voice(0).voiceGraph.moduleAt(3)).samples;
  ASSERT_EQ(gains.size(), 120u * kBlock);
  EnvelopeShape reference;
  reference.sampleRate = kRate;
  reference.envelopeStart(referenceSettings(0.5f));
  float largestErrorDb = 0.0f;
  float largestStep = 0.0f;
  float steepest = 0.0f;
  float previous = 0.0f;
  for (std::size_t n = 0; n < gains.size(); ++n) {
    const float t = static_cast<float>(n) / kRate;
    // The note-off posted after block 60 takes effect at sample 60 × 256, so the reference is
    // released at that same sample.
    if (n == 60 * kBlock) {
      reference.time = t;
      reference.envelopeRelease();
    }
    // Converts the expected dB gain to linear; 0.05 is 1/20.
    const float expected = std::pow(10.0f, (-60.0f + 60.0f * reference.envelopeLevelAt(t)) * 0.05f);
    largestErrorDb = std::max(largestErrorDb, std::abs(20.0f * std::log10(gains[n] / expected)));
    if (n > 0) {
      largestStep = std::max(largestStep, std::abs(gains[n] - gains[n - 1]));
      steepest = std::max(steepest, std::abs(expected - previous));
    }
    previous = expected;
  }
  EXPECT_LT(largestErrorDb, 0.5f);
  // No sample-to-sample step may exceed the steepest step of the reference by more than 5 %, which
  // a gain changed only once per block would break at block edges.
  EXPECT_LE(largestStep, steepest * 1.05f);
  // Sample 50 × 256 lies in the sustain stretch, where 10^(-30/20) = 10^-1.5.
  EXPECT_NEAR(gains[50 * kBlock], std::pow(10.0f, -1.5f), 1e-4f);  // sustain 0.5: -30 dB
}

}  // namespace
}  // namespace nightjar
