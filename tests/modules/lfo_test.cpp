// LFO: waves measured from its control output against ideal curves, sync, song lock, inputs.
#include "modules/lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/modules/modulation_rig.h"

namespace nightjar {
namespace {

using modtest::kBlock;
using modtest::kRate;

// Parameter numbers of the LFO.
enum : std::int32_t { kShape = 1, kSync, kRate_, kAmplitude, kPhaseOffset, kRateDepth, kAmpDepth, kPhaseDepth };

// Holds a voice LFO and a shared LFO, which has no voice, each writing its own two-channel output
// block. It also holds a hand-filled source at voice place 0 that tests wire to LFO inputs.
class LfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each LFO needs its output block, sample rate and block size set before its first process
    // call.
    for (Lfo* lfo : {&voiceLfo, &sharedLfo}) rig.attach(*lfo, lfo == &voiceLfo ? voiceOutput : sharedOutput);
  }

  // Processes `blocks` blocks and returns the output at every frame, read as
  // a consumer reads it, with the control step of each block.
  std::vector<float> run(Lfo& lfo, std::int32_t blocks, std::vector<std::int32_t>* steps = nullptr) {
    std::vector<float> wave;
    for (std::int32_t b = 0; b < blocks; ++b) {
      lfo.process(kBlock);
      const SignalBlock& out = *lfo.outputBlock(0);
      for (std::int32_t i = 0; i < kBlock; ++i) wave.push_back(out.valueAt(i));
      if (steps != nullptr) steps->push_back(out.controlStep);
      // Advances the song by one block's worth of beats: 256 / 44100 s at about 4.167 beats per
      // second (250 BPM) is about 0.0242 beats. Song-locked LFOs then see time move between
      // blocks.
      rig.instrument.songBeats += static_cast<float>(kBlock) / kRate * rig.instrument.beatsPerSecond;
    }
    return wave;
  }

  static void set(Lfo& lfo, std::initializer_list<std::pair<std::int32_t, float>> parameters) {
    for (const auto& [number, value] : parameters) lfo.setParameter(number, value);
  }

  modtest::Rig rig;
  modtest::HandSource source{rig.voicePlace(0, 0)};
  Lfo voiceLfo{rig.voicePlace(1, 17)};
  Lfo sharedLfo{rig.sharedPlace(1, 17)};
  SignalBlock voiceOutput{2, kBlock};
  SignalBlock sharedOutput{2, kBlock};
};

TEST_F(LfoTest, FreeOneHertzCosineNeedsOneValuePerBlockAndTracesTheCurve) {
  set(voiceLfo, {{kShape, 0}, {kRate_, 1.0f}, {kAmplitude, 1.0f}});
  voiceLfo.noteOn(60.0f, 100);
  voiceLfo.process(kBlock);
  // In the first block after noteOn, the output holds a single frame. That frame starts at 0, the
  // cosine's minimum, and the end value is the curve one block later: 0.5 - 0.5 cos(2 pi 256 /
  // 44100), about 3.3e-4.
  EXPECT_EQ(voiceLfo.controlRate(), 32.0f);
  EXPECT_EQ(voiceOutput.frameCount, 1);
  EXPECT_EQ(voiceOutput.channel(0)[0], 0.0f);
  EXPECT_NEAR(voiceOutput.endValue, 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 256.0 / 44100.0), 1e-6);

  // A second noteOn restarts the phase, so frame n of the run lines up with the ideal curve at n /
  // 44100 s.
  voiceLfo.noteOn(60.0f, 100);
  const std::vector<float> wave = run(voiceLfo, 345);  // two seconds
  double largestError = 0.0;
  for (std::size_t n = 0; n < wave.size(); ++n) {
    const double ideal = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / 44100.0);
    largestError = std::max(largestError, std::abs(wave[n] - ideal));
  }
  // One chord per block of a 1 Hz cosine misses it by at most about 8e-5.
  EXPECT_LT(largestError, 2e-4);
}

TEST_F(LfoTest, SyncIndexFiveRunsOneCyclePerBeat) {
  set(voiceLfo, {{kShape, 2}, {kSync, 5}, {kRate_, 3.0f}, {kAmplitude, 1.0f}});
  voiceLfo.noteOn(60.0f, 100);
  // 168 blocks are 43008 frames. At 250 BPM a beat is 10584 frames, so the run covers about 4.06
  // beats, and exactly four upward crossings of 0.5 are expected.
  const std::vector<float> wave = run(voiceLfo, 4 * 42);  // four beats at 250 BPM
  std::vector<std::size_t> risesThroughHalf;
  for (std::size_t n = 1; n < wave.size(); ++n)
    if (wave[n - 1] < 0.5f && wave[n] >= 0.5f) risesThroughHalf.push_back(n);
  ASSERT_EQ(risesThroughHalf.size(), 4u);
  for (std::size_t i = 1; i < risesThroughHalf.size(); ++i)
    EXPECT_NEAR(static_cast<double>(risesThroughHalf[i] - risesThroughHalf[i - 1]), 44100.0 * 60.0 / 250.0, 1.0);
}

TEST_F(LfoTest, SharedLfoIsLockedToTheSongPosition) {
  // Sync index 7 is four beats per cycle.
  set(sharedLfo, {{kShape, 2}, {kSync, 7}, {kAmplitude, 1.0f}});
  // Pairs of song beat and expected first-frame value. At four beats per cycle, beat 7 is 1.75
  // cycles, giving 0.75, and beat 102 is 25.5 cycles, giving 0.5.
  const std::pair<float, float> positions[] = {
      {0.0f, 0.0f}, {1.0f, 0.25f}, {2.0f, 0.5f}, {7.0f, 0.75f}, {102.0f, 0.5f}};
  for (const auto& [beats, cycle] : positions) {
    rig.instrument.songBeats = beats;
    sharedLfo.process(kBlock);
    EXPECT_NEAR(sharedOutput.channel(0)[0], cycle, 1e-5f) << beats;
  }

  // A free-rate shared LFO follows song seconds: 2 Hz, 1.25 s in.
  set(sharedLfo, {{kSync, 0}, {kRate_, 2.0f}});
  // At 2 Hz, 1.25 s is 2.5 cycles, so the expected value is the half-cycle point, 0.5.
  rig.instrument.songBeats = 1.25f * rig.instrument.beatsPerSecond;
  sharedLfo.process(kBlock);
  EXPECT_NEAR(sharedOutput.channel(0)[0], 0.5f, 1e-4f);
}

TEST_F(LfoTest, PulseUsesTheFineStepOnlyWhereItJumps) {
  set(voiceLfo, {{kShape, 4}, {kRate_, 4.0f}, {kAmplitude, 1.0f}});
  voiceLfo.noteOn(60.0f, 100);
  std::vector<std::int32_t> steps;
  const std::vector<float> wave = run(voiceLfo, 173, &steps);  // about a second
  std::int32_t fineBlocks = 0;
  for (std::size_t b = 0; b < steps.size(); ++b) {
    const double startCycle = 4.0 * static_cast<double>(b * kBlock) / 44100.0;
    const double endCycle = 4.0 * static_cast<double>((b + 1) * kBlock) / 44100.0;
    // The pulse jumps at every half cycle. A block holds a jump when twice its start and end cycle
    // positions fall in different whole numbers.
    const bool jumps = std::floor(2.0 * startCycle) != std::floor(2.0 * endCycle);
    EXPECT_EQ(steps[b], jumps ? 4 : kBlock) << "block " << b;
    fineBlocks += steps[b] == 4 ? 1 : 0;
  }
  // A 4 Hz pulse jumps every 5512.5 frames. The 173 blocks (44288 frames) hold the eight jumps
  // from 5512.5 up to 44100, and none at frame 0.
  EXPECT_EQ(fineBlocks, 8);
  // Away from its jumps the wave is the ideal pulse; each jump is smeared over one step.
  std::int32_t wrongFrames = 0;
  for (std::size_t n = 0; n < wave.size(); ++n) {
    const double cycle = std::fmod(4.0 * static_cast<double>(n) / 44100.0, 1.0);
    if (std::abs(wave[n] - (cycle < 0.5 ? 1.0f : 0.0f)) > 1e-6f) ++wrongFrames;
  }
  // Each of the eight jumps may leave at most one 4-frame step off the ideal pulse.
  EXPECT_LE(wrongFrames, 8 * 4);
}

// Each case drives one modulation input of the voice LFO from a constant source and requires the
// output to match a plain, unmodulated LFO given the equivalent parameter setting.
TEST_F(LfoTest, ModulationInputs) {
  source.block.setControlRate(0.0f, kRate, kBlock);
  Lfo plain{rig.voicePlace(1, 17)};
  SignalBlock plainOutput{2, kBlock};
  rig.attach(plain, plainOutput);
  struct Case {
    const char* what;
    std::int32_t input;
    float sourceValue;
    std::initializer_list<std::pair<std::int32_t, float>> modulated, reference;
  };
  // Input 0 modulates rate, 1 amplitude and 2 phase. With base amplitude 0.8, the depth cases fit
  // 0.8 x (1 - depth x (1 - input)): 0.8 x (1 - 0.5 x 0.5) = 0.6. The phase case gives 0.25 x 360
  // = 90 degrees, and the rate case 2 + 1.5 = 3.5 Hz.
  const Case cases[] = {
      {"amplitude depth 1, input 0 silences", 1, 0.0f, {{kAmpDepth, 1.0f}}, {{kAmplitude, 0.0f}}},
      {"amplitude depth 0 ignores the input", 1, 0.0f, {{kAmpDepth, 0.0f}}, {}},
      {"amplitude depth 0.5 at 0.5", 1, 0.5f, {{kAmpDepth, 0.5f}}, {{kAmplitude, 0.6f}}},
      {"phase depth 0.25 at 1 is a quarter cycle", 2, 1.0f, {{kPhaseDepth, 0.25f}}, {{kPhaseOffset, 90.0f}}},
      {"rate depth 1.5 at 1 adds 1.5 Hz", 0, 1.0f, {{kRateDepth, 1.5f}}, {{kRate_, 3.5f}}},
  };
  for (const Case& c : cases) {
    for (Lfo* lfo : {&voiceLfo, &plain}) {
      set(*lfo, {{kShape, 0},
                 {kRate_, 2.0f},
                 {kAmplitude, 0.8f},
                 {kPhaseOffset, 0.0f},
                 {kAmpDepth, 0.0f},
                 {kPhaseDepth, 0.0f},
                 {kRateDepth, 0.0f}});
      // Clears every input so that a route from an earlier case cannot leak into this one.
      for (std::int32_t input = 0; input < kMaxInputs; ++input) lfo->setInput(input, {});
    }
    set(voiceLfo, c.modulated);
    set(plain, c.reference);
    voiceLfo.setInput(c.input, {&source, 0});
    source.fill(c.sourceValue);
    // Both LFOs restart together, so their frames line up for the comparison.
    voiceLfo.noteOn(60.0f, 100);
    plain.noteOn(60.0f, 100);
    const std::vector<float> modulated = run(voiceLfo, 40);
    const std::vector<float> reference = run(plain, 40);
    float largest = 0.0f;
    for (std::size_t n = 0; n < modulated.size(); ++n)
      largest = std::max(largest, std::abs(modulated[n] - reference[n]));
    EXPECT_LT(largest, 1e-4f) << c.what;
  }
}

TEST_F(LfoTest, TakesTheFinerControlRateOfItsSources) {
  set(voiceLfo, {{kShape, 0}, {kRate_, 1.0f}, {kAmplitude, 1.0f}, {kAmpDepth, 0.5f}});
  // The source's block and the module itself both claim 5000, since the LFO reads the finer rate
  // from its source.
  source.block.setControlRate(5000.0f, kRate, kBlock);
  source.setControlRate(5000.0f);
  source.fill(1.0f);
  voiceLfo.setInput(1, {&source, 0});
  voiceLfo.process(kBlock);
  EXPECT_EQ(voiceLfo.controlRate(), 5000.0f);
  EXPECT_EQ(voiceOutput.controlStep, 4);
  // With a control step of 4, a 256-frame block carries 64 values.
  EXPECT_EQ(voiceOutput.frameCount, 64);
}

}  // namespace
}  // namespace nightjar
