/*
 * Measures the multimode filter module's impulse responses through FilterRig and compares them,
 * after removing the known output gain, against ideal Butterworth magnitudes. Slot 1 takes the
 * type and slot 2 the cutoff note; slots 3 to 5 take the resonance, peak width and band-pass
 * width. The tests cover the low-, high- and band-pass orders, the resonance peak, and cutoff
 * handling in voice and instrument graphs. They also cover type truncation, out-of-range types, a
 * disconnected input, and parameters swept inside a block. largestDeviation is the common measure
 * and returns 0 when every frequency is skipped.
 */
#include "modules/multimode_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/modules/filter_harness.h"

namespace nightjar::filter_testing {
namespace {

constexpr std::size_t kImpulseFrames = 32768;
// With resonance 0 and peak width 0 the module scales its output by
// 2 / (10^(18/20) x 0.4); a voice's cutoff offset n multiplies that by 1 + n/12.
const double kFlatGainDb = toDb(2.0 / (std::pow(10.0, 0.9) * 0.4));

// Largest gap, in dB, between the measured response less `gainDb` and the
// expected one, over the test frequencies where the expected one is above -60 dB.
template <class Expected>
double largestDeviation(const std::vector<float>& impulseResponse, double gainDb, Expected expectedDb) {
  double largest = 0.0;
  for (double hz : testFrequencies()) {
    const double expected = expectedDb(hz);
    if (expected < -60.0) continue;
    largest = std::max(largest, std::abs(toDb(responseAt(impulseResponse, hz)) - gainDb - expected));
  }
  return largest;
}

// Only the type and cutoff are set here, so slots set earlier on the rig, such as the band-pass
// width, stay in force.
std::vector<float> cascadeImpulseResponse(FilterRig& rig, float type, float cutoffNote) {
  rig.set(1, type).set(2, cutoffNote);
  return rig.run(impulse(kImpulseFrames));
}

TEST(FilterModuleCascade, LowAndHighPassOfEveryOrderMatchButterworth) {
  const int orders[] = {1, 2, 4};
  double largest = 0.0;
  for (int type = 0; type < 6; ++type) {
    for (double cutoffHz : {100.0, 1000.0, 10000.0}) {
      FilterRig rig(false);
      const std::vector<float> response = cascadeImpulseResponse(rig, static_cast<float>(type), noteOf(cutoffHz));
      // Types 0 to 2 are low-pass and types 3 to 5 high-pass, with orders 1, 2 and 4 in turn; type
      // 4, for example, is a second-order high-pass.
      const int order = orders[type % 3];
      const bool highpass = type >= 3;
      const double deviation = largestDeviation(
          response, kFlatGainDb, [&](double hz) { return butterworthDb(order, highpass, cutoffHz, hz); });
      EXPECT_LT(deviation, 0.5) << "type " << type << " at " << cutoffHz << " Hz";
      largest = std::max(largest, deviation);
    }
  }
  std::printf("largest low/high-pass deviation from Butterworth: %.4f dB\n", largest);
}

TEST(FilterModuleCascade, BandPassIsLowPassAtUpperEdgeTimesHighPassAtLowerEdge) {
  struct Case {
    int type, order;
    double centreHz, octaves;
  };
  const Case cases[] = {{6, 1, 1000.0, 2.0}, {7, 2, 1000.0, 2.0}, {8, 4, 1000.0, 2.0}, {8, 4, 300.0, 0.0},
                        {7, 2, 3000.0, 1.0}, {8, 4, 100.0, 4.0},  {7, 2, 100.0, 6.0}};  // the lower edge holds at 20 Hz
  double largest = 0.0;
  for (const Case& c : cases) {
    FilterRig rig(false);
    rig.set(5, static_cast<float>(c.octaves));
    const std::vector<float> response = cascadeImpulseResponse(rig, static_cast<float>(c.type), noteOf(c.centreHz));
    // The edges sit half the width either side of the centre: 1000 Hz over 2 octaves gives 500 to
    // 2000 Hz. At 100 Hz over 6 octaves, the lower edge of 12.5 Hz is held at 20.
    const double upper = c.centreHz * std::pow(2.0, c.octaves / 2.0);
    const double lower = std::max(20.0, c.centreHz / std::pow(2.0, c.octaves / 2.0));
    const double deviation = largestDeviation(response, kFlatGainDb, [&](double hz) {
      return butterworthDb(c.order, false, upper, hz) + butterworthDb(c.order, true, lower, hz);
    });
    EXPECT_LT(deviation, 0.5) << "type " << c.type << " width " << c.octaves;
    largest = std::max(largest, deviation);
  }
  std::printf("largest band-pass deviation: %.4f dB\n", largest);
}

TEST(FilterModuleCascade, PeakAddsItsGainAtTheCutoff) {
  struct Case {
    float resonance, peakWidth;
  };
  for (const Case c : {Case{0.25f, 1.0f}, Case{0.5f, 0.0f}, Case{1.0f, 0.5f}}) {
    FilterRig rig(false);
    rig.set(3, c.resonance).set(4, c.peakWidth);
    const std::vector<float> response = cascadeImpulseResponse(rig, 1.0f, noteOf(1000.0));
    // For resonance 0.5 and width 0, the peak is 30 dB. The gain is 2 / (10^((25 + 18) / 20) x
    // 0.4), about -29 dB. What remains must equal -3.01 dB, the second-order value at the cutoff,
    // plus 30.
    const double peakDb = 60.0 * c.resonance;
    const double outputGainDb =
        toDb(2.0 / (std::pow(10.0, (peakDb * 5.0 / 6.0 + 18.0) / 20.0) * (0.5 * c.peakWidth + 0.4)));
    const double measured = toDb(responseAt(response, 1000.0)) - outputGainDb;
    EXPECT_NEAR(measured, butterworthDb(2, false, 1000.0, 1000.0) + peakDb, 0.05) << c.resonance;
  }
}

// The cutoff each case should land on, measured as the Butterworth response
// of a second-order low-pass there; in a voice graph the output gain grows
// with the clamped offset.
TEST(FilterModuleCascade, CutoffFollowsTheNoteInVoicesAndIsAbsoluteInTheInstrument) {
  struct Case {
    const char* name;
    bool inVoice;
    float pitch, cutoff;
    double expectedHz, clampedOffset;
  };
  const Case cases[] = {
      {"octave above the note", true, 60.0f, 12.0f, 523.2511, 12.0},
      {"negative offset clamps to the note", true, 60.0f, -24.0f, 261.6256, 0.0},
      {"offset above 96 clamps to 96", true, 0.0f, 120.0f, 2093.0045, 96.0},
      {"instrument cutoff 69 whatever is played", false, 30.0f, 69.0f, 440.0, 0.0},
      {"lowest design frequency", false, 60.0f, 0.0f, 20.0, 0.0},
      {"highest design frequency", false, 60.0f, 140.0f, 19845.0, 0.0},
  };
  for (const Case& c : cases) {
    FilterRig rig(c.inVoice, c.pitch);
    // noteOn gives a voice rig its pitch, which the cutoff offset is added to.
    rig.filter.noteOn(c.pitch, 100);
    const std::vector<float> response = cascadeImpulseResponse(rig, 1.0f, c.cutoff);
    // The offset scales the output: 12 semitones doubles it (+6.02 dB), and the 96 cap gives 9
    // times (+19.08 dB).
    const double gainDb = kFlatGainDb + toDb(1.0 + c.clampedOffset / 12.0);
    EXPECT_LT(largestDeviation(response, gainDb, [&](double hz) { return butterworthDb(2, false, c.expectedHz, hz); }),
              0.5)
        << c.name;
  }
}

TEST(FilterModuleCascade, HighPassCutoffStopsBelowNinetyPercentOfNyquist) {
  FilterRig rig(false);
  // Cutoff note 150 lies far above the sample rate's limit. The cutoff is expected at 19845 Hz,
  // which is 0.45 x 44100, or 90% of Nyquist.
  const std::vector<float> response = cascadeImpulseResponse(rig, 4.0f, 150.0f);
  EXPECT_LT(largestDeviation(response, kFlatGainDb, [](double hz) { return butterworthDb(2, true, 19845.0, hz); }),
            0.5);
}

TEST(FilterModule, FilterTypeIsTruncated) {
  struct Case {
    float type;
    int order;
  };
  // Truncation toward zero: 2.7 becomes type 2 (order 4), -0.5 becomes type 0 (order 1), and 1.99
  // becomes type 1 (order 2).
  for (const Case c : {Case{2.7f, 4}, Case{-0.5f, 1}, Case{1.99f, 2}}) {
    FilterRig rig(false);
    const std::vector<float> response = cascadeImpulseResponse(rig, c.type, noteOf(1000.0));
    EXPECT_LT(
        largestDeviation(response, kFlatGainDb, [&](double hz) { return butterworthDb(c.order, false, 1000.0, hz); }),
        0.5)
        << c.type;
  }
}

TEST(FilterModule, TypeOutsideTheCoresLeavesTheOutputAlone) {
  FilterRig rig(false);
  rig.set(1, 24.0f).set(2, 60.0f);
  // The output block is pre-filled, so any write by the module would show as a value other than
  // 0.125.
  std::fill_n(rig.output.channel(0), kBlock, 0.125f);
  const std::vector<float> output = rig.run(sine(kBlock, 440.0, 1.0f));
  EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float s) { return s == 0.125f; }));
}

TEST(FilterModule, UnconnectedInputGivesSilenceAndKeepsTheFilterState) {
  const std::vector<float> tone = sine(4 * kBlock, 300.0, 0.5f);
  FilterRig steady(false), interrupted(false);
  for (FilterRig* rig : {&steady, &interrupted}) rig->set(1, 2.0f).set(2, 60.0f);
  const std::vector<float> reference = steady.run(tone);
  // Before the third block, the filter is run once with its input unplugged and must write
  // silence, then the input is plugged back in. Matching the uninterrupted run afterwards shows
  // that the silent block neither advanced nor reset the filter state.
  const std::vector<float> withGap = interrupted.run(tone, [&](std::size_t start) {
    if (start == 2 * kBlock) {
      interrupted.filter.setInput(0, {});
      interrupted.filter.process(kBlock);
      for (std::int32_t j = 0; j < kBlock; ++j) EXPECT_EQ(interrupted.output.channel(0)[j], 0.0f);
      interrupted.filter.setInput(0, {&interrupted.source, 0});
    }
  });
  for (std::size_t i = 0; i < tone.size(); ++i) EXPECT_NEAR(withGap[i], reference[i], 1e-6f) << i;
}

// Largest absolute difference between neighbouring samples, taken in double; 0 for fewer than two
// samples.
double largestStep(const std::vector<float>& signal) {
  double largest = 0.0;
  for (std::size_t i = 1; i < signal.size(); ++i)
    largest = std::max(largest, std::abs(static_cast<double>(signal[i]) - signal[i - 1]));
  return largest;
}

// Coefficients and the output gain glide across each block: a cutoff swinging
// two octaves across a tone in one block, or the resonance (and with it the
// output gain) jumping, leaves no step larger than the input's own.
TEST(FilterModule, SweptParametersGlideWithoutSteps) {
  constexpr std::int32_t kCutoffSlot = 0, kResonanceSlot = 2;
  const std::vector<float> tone = sine(64 * kBlock, 1000.0, 0.1f);
  // For a 1000 Hz tone of amplitude 0.1, the largest step is about 0.1 x 2 pi x 1000 / 44100, or
  // 0.0142.
  const double inputStep = largestStep(tone);
  struct Case {
    float type, cutoff;
    std::int32_t slot;
    float swing;
  };
  const Case cases[] = {{1.0f, 60.0f, kCutoffSlot, 24.0f},  {2.0f, 60.0f, kCutoffSlot, 24.0f},
                        {5.0f, 60.0f, kCutoffSlot, 24.0f},  {12.0f, 60.0f, kCutoffSlot, 24.0f},
                        {23.0f, 60.0f, kCutoffSlot, 24.0f}, {1.0f, 100.0f, kResonanceSlot, 0.5f}};
  for (const Case& c : cases) {
    // Each case runs once with one control value per block and once with a 4-frame control step.
    for (std::int32_t step : {kBlock, 4}) {
      FilterRig rig(false);
      rig.set(1, c.type).set(2, c.cutoff);
      ControlRoute route(rig, c.slot, step);
      // Two blocks low, a block rising, a block high, a block falling...
      const std::vector<float> output = rig.run(tone, [&](std::size_t start) {
        const std::size_t block = start / kBlock;
        // (block + 3) % 4 is (block - 1) % 4, so each block starts at the value the previous block
        // ended on. Block 3, for example, starts and ends at the swing, and block 4 then falls to
        // 0.
        const float previous = (block + 3) % 4 < 2 ? 0.0f : c.swing;
        const float next = block % 4 < 2 ? 0.0f : c.swing;
        route.setBlock(previous, next);
      });
      // Any step from a coefficient or gain jump would show up above the tone's own largest step.
      EXPECT_LE(largestStep(output), inputStep) << "type " << c.type << " slot " << c.slot << " step " << step;
    }
  }
}

}  // namespace
}  // namespace nightjar::filter_testing
