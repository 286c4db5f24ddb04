/*
 * Checks the ladder filter cores through FilterRig, with slot 1 taking the type, slot 2 the cutoff
 * note and slot 3 the resonance. Impulse responses, rescaled by a small impulse height, are read
 * at chosen frequencies to check the stopband slope and the passband gain. Long loud runs check
 * that the output stays finite and bounded. The log-domain solver is called directly to count its
 * rounds, and a control route checks which slot drives the resonance.
 */
#include "modules/ladder_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/random.h"
#include "tests/modules/filter_harness.h"

namespace nightjar::filter_testing {
namespace {

// Small enough that the saturating stages stay linear.
constexpr float kImpulseHeight = 0.01f;

// Divides each sample by the 0.01 impulse height so the result reads as a unit-impulse response; a
// sample of 0.005 becomes 0.5.
std::vector<float> ladderImpulseResponse(FilterRig& rig) {
  std::vector<float> response = rig.run(impulse(16384, kImpulseHeight));
  for (float& sample : response) sample /= kImpulseHeight;
  return response;
}

std::vector<float> loudNoise(std::size_t frames, float amplitude) {
  // A fixed seed makes every run draw the same noise, so the printed peaks and the pass or fail
  // result repeat.
  RandomState random{12345u};
  std::vector<float> signal(frames);
  for (float& sample : signal) sample = amplitude * nextRandom(random);
  return signal;
}

TEST(LadderCore, FourPoleLowPassFallsByTwentyFourDbPerOctave) {
  FilterRig rig(false);
  rig.set(1, 12.0f).set(2, noteOf(250.0)).set(3, 0.0f);
  const std::vector<float> response = ladderImpulseResponse(rig);
  for (double hz : {2000.0, 4000.0}) {
    // With a 250 Hz cutoff, 2000 and 4000 Hz lie three and four octaves up, deep in the stopband,
    // where four poles at about 6 dB each give the 24 dB per octave.
    const double octaveDrop = toDb(responseAt(response, hz)) - toDb(responseAt(response, 2.0 * hz));
    EXPECT_NEAR(octaveDrop, 24.0, 1.0) << hz;
  }
}

TEST(LadderCore, FourPoleHighPassPassesTheHighBandAtUnitGain) {
  FilterRig rig(false);
  rig.set(1, 16.0f).set(2, noteOf(100.0)).set(3, 0.0f);
  const std::vector<float> response = ladderImpulseResponse(rig);
  for (double hz : {2000.0, 5000.0, 10000.0, 15000.0}) EXPECT_NEAR(toDb(responseAt(response, hz)), 0.0, 0.1) << hz;
  // At 25 Hz, two octaves below the 100 Hz cutoff, a 24 dB per octave slope gives about -48 dB,
  // inside the -40 dB bound.
  EXPECT_LT(toDb(responseAt(response, 25.0)), -40.0);
}

TEST(LadderCore, FullResonanceWithALoudInputStaysBoundedForAMinute) {
  FilterRig rig(false);
  rig.set(1, 12.0f).set(2, noteOf(440.0)).set(3, 1.0f);
  const std::size_t second = 44100;
  // A loud tone at the cutoff, where full resonance puts the linear ladder's poles on the unit circle.
  std::vector<float> input = sine(60 * second, 440.0, 4.0f);
  // Noise of amplitude 1 is added on top of the amplitude-4 tone.
  const std::vector<float> noise = loudNoise(input.size(), 1.0f);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] += noise[i];
  const std::vector<float> output = rig.run(input);
  // Stops the test here on any NaN or infinity, since the peak comparisons below mean nothing with
  // non-finite samples.
  ASSERT_TRUE(std::all_of(output.begin(), output.end(), [](float s) { return std::isfinite(s); }));
  auto peak = [&](std::size_t from, std::size_t to) {
    float largest = 0.0f;
    for (std::size_t i = from; i < to; ++i) largest = std::max(largest, std::abs(output[i]));
    return largest;
  };
  // Compares the first and last ten seconds. The late peak must stay under 10 and be no more than
  // 25% above the early one, so slow growth over the minute fails even when it stays below 10.
  const float early = peak(0, 10 * second), late = peak(50 * second, 60 * second);
  std::printf("ladder at k = 1, loud tone at the cutoff: peak %.3f in the first 10 s, %.3f in the last 10 s\n", early,
              late);
  EXPECT_LT(late, 10.0f);
  EXPECT_LE(late, 1.25f * early);
}

TEST(LogLadderCore, OutputStaysWithinUnitRangeForALoudInput) {
  FilterRig rig(false);
  rig.set(1, 23.0f).set(2, noteOf(1000.0)).set(3, 1.0f);
  // Type 23 is the log-domain core. It is fed noise ten times the unit range, and the output must
  // still peak at no more than 1.
  const std::vector<float> output = rig.run(loudNoise(5 * 44100, 10.0f));
  float largest = 0.0f;
  for (float s : output) largest = std::max(largest, std::abs(s));
  std::printf("log-domain ladder, noise of amplitude 10: peak %.4f\n", largest);
  EXPECT_LE(largest, 1.0f);
}

TEST(LogLadderCore, SolverConvergesExceptOnAZeroEstimate) {
  const LogLadderFilter::Coefficients coefficients = LogLadderFilter::coefficientsFor({1000.0, 0.8}, kRate);
  // A zero estimate never passes the relative test and runs every round; a
  // negative one passes at once; positive ones converge in a few rounds.
  struct Case {
    double input;
    std::int32_t fewest, most;
  };
  // Each case gives the input sample with the fewest and most solver rounds allowed. The zero case
  // must run exactly 50, the round limit.
  const Case cases[] = {{0.0, 50, 50}, {-0.3, 1, 1}, {0.3, 2, 10}, {50.0, 2, 10}};
  for (const Case& c : cases) {
    LogLadderState state;
    std::int32_t iterations = 0;
    const double output = LogLadderFilter::solveSample(state, coefficients, c.input, iterations);
    EXPECT_TRUE(std::isfinite(output)) << c.input;
    // Requires the output to stay within plus or minus 0.25, even for an input of 50.
    EXPECT_LE(std::abs(4.0 * output), 1.0) << c.input;
    EXPECT_GE(iterations, c.fewest) << c.input;
    EXPECT_LE(iterations, c.most) << c.input;
  }
}

// The ladders take their resonance from the resonance's parameter slot: a
// route there raises the response at the cutoff, a route to the band-pass
// width's slot changes nothing.
TEST(LadderCores, ResonanceFollowsTheResonanceSlotNotTheWidthSlot) {
  constexpr std::int32_t kWidthSlot = 1, kResonanceSlot = 2;
  for (float type : {12.0f, 23.0f}) {
    auto gainAtCutoffDb = [&](std::int32_t routedSlot) {
      FilterRig rig(false);
      rig.set(1, type).set(2, noteOf(880.0)).set(3, 0.0f);
      // Resonance slot 3 is left at 0, so any resonance comes from the route. The route holds 0.9
      // at both ends of the block.
      ControlRoute route(rig, routedSlot, kBlock);
      route.setBlock(0.9f, 0.9f);
      return toDb(responseAt(ladderImpulseResponse(rig), 880.0));
    };
    auto unrouted = [&] {
      FilterRig rig(false);
      rig.set(1, type).set(2, noteOf(880.0)).set(3, 0.0f);
      return toDb(responseAt(ladderImpulseResponse(rig), 880.0));
    };
    const double plain = unrouted();
    // Routing to the resonance slot must lift the gain at the 880 Hz cutoff by over 10 dB. Routing
    // to the width slot must leave it within 0.01 dB of the unrouted rig.
    EXPECT_GT(gainAtCutoffDb(kResonanceSlot) - plain, 10.0) << type;
    EXPECT_NEAR(gainAtCutoffDb(kWidthSlot), plain, 0.01) << type;
  }
}

}  // namespace
}  // namespace nightjar::filter_testing
