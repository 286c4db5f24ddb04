#include "modules/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;
using testing::kRate;
using testing::Stereo;

struct Room {
  float size = 40.0f;
  float lowDecay = -20.0f;
  float highDecay = -60.0f;
  float matrix = 0.0f;
  float modDepth = 0.0f;
};

void configure(ReverbModule& reverb, const Room& room) {
  reverb.setParameter(1, 0.0f);
  reverb.setParameter(2, room.matrix);
  reverb.setParameter(3, room.size);
  reverb.setParameter(4, room.lowDecay);
  reverb.setParameter(5, room.highDecay);
  reverb.setParameter(6, 0.2f);
  reverb.setParameter(7, room.modDepth);
  reverb.setParameter(10, -400.0f);  // wet signal only
  reverb.setParameter(11, 0.0f);
}

// Decay rate in dB per second of the impulse response's energy between two
// frequencies, fitted over short-time spectra taken from `fromSecond` to `toSecond`.
double bandDecayRate(const Stereo& response, double lowHz, double highHz, double fromSecond, double toSecond) {
  constexpr std::size_t kWindow = 16384;
  constexpr std::size_t kHop = 2048;
  std::vector<double> seconds, levels;
  for (auto start = static_cast<std::size_t>(fromSecond * kRate);
       start + kWindow <= static_cast<std::size_t>(toSecond * kRate); start += kHop) {
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
      energy += testing::sumBins(testing::powerSpectrum(response[c], start, kWindow), lowHz, highHz, kWindow);
    seconds.push_back((static_cast<double>(start) + kWindow / 2.0) / kRate);
    levels.push_back(10.0 * std::log10(energy));
  }
  return testing::fittedSlope(seconds, levels);
}

// What the lines' one-pole damping predicts at `hz`: each line loses
// lowDecay per second at 0 Hz and highDecay per second at the Nyquist
// frequency; the low-pass between the two sets the loss in between. The
// matrix spreads the sound over all lines, so the network decays at the
// lines' total loss over their total length.
double predictedDecayRate(const Room& room, double hz) {
  const double ratios[] = {1.0, 1.5811, 2.2177, 2.7207};
  const double omega = 2.0 * std::numbers::pi * hz / kRate;
  double lossDb = 0.0, totalSeconds = 0.0;
  for (double ratio : ratios) {
    const double seconds = room.size / 330.0 * ratio;
    const double nyquistGain = std::pow(10.0, (room.highDecay - room.lowDecay) * seconds / 20.0);
    const double coefficient = 2.0 * nyquistGain / (nyquistGain + 1.0);
    const double response = coefficient / std::abs(1.0 - (1.0 - coefficient) * std::polar(1.0, -omega));
    lossDb += room.lowDecay * seconds + 20.0 * std::log10(response);
    totalSeconds += seconds;
  }
  return lossDb / totalSeconds;
}

TEST(Reverb, DecaysAtTheLowRateBelow300HzAndAtTheDampedRateNear10kHz) {
  const Room room;
  EffectHarness<ReverbModule> harness(12);
  configure(harness.effect, room);
  const Stereo response = harness.run(testing::impulse(static_cast<std::size_t>(3.5 * kRate), 1.0f, 0.5f));

  const double low = bandDecayRate(response, 20.0, 300.0, 0.5, 3.5);
  EXPECT_NEAR(low, room.lowDecay, 0.1 * std::abs(room.lowDecay));

  const double expectedHigh = predictedDecayRate(room, 10000.0);
  const double high = bandDecayRate(response, 9500.0, 10500.0, 0.5, 2.0);
  EXPECT_NEAR(high, expectedHigh, 0.1 * std::abs(expectedHigh));
  // The band between the two decay rates really is damped more than the lows,
  // and less than the rate the high decay sets for the Nyquist frequency.
  EXPECT_GT(high, room.highDecay);
  RecordProperty("lowBandDbPerSecond", std::to_string(low));
  RecordProperty("band10kDbPerSecond", std::to_string(high));
  RecordProperty("band10kPredicted", std::to_string(expectedHigh));
}

// Frames at which a channel's impulse response is not silent.
std::vector<std::size_t> spikes(const testing::Signal& channel) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < channel.size(); ++i)
    if (std::abs(channel[i]) > 1e-5f) at.push_back(i);
  return at;
}

// With equal decays there is no damping and, without modulation, every echo
// is one sample. Each output channel hears two lines; independent combs give
// echoes only at multiples of the two lines' periods (the first two spikes),
// each a constant factor times the previous echo of the same line. The two
// periods are the first spike and the first spike that is not a multiple of it.
struct CombCheck {
  bool onlyMultiples = true;
  double ratioA = 0.0, ratioB = 0.0;
};

CombCheck checkCombs(const testing::Signal& channel) {
  const std::vector<std::size_t> at = spikes(channel);
  CombCheck check;
  if (at.size() < 4) return {false};
  const std::size_t periodA = at[0];
  const auto second = std::find_if(at.begin(), at.end(), [&](std::size_t frame) { return frame % periodA != 0; });
  if (second == at.end()) return {false};
  const std::size_t periodB = *second;
  for (std::size_t frame : at)
    if (frame % periodA != 0 && frame % periodB != 0) check.onlyMultiples = false;
  check.ratioA = channel[2 * periodA] / channel[periodA];
  check.ratioB = channel[2 * periodB] / channel[periodB];
  // The ratio must hold for every later echo too.
  for (std::size_t k = 2; (k + 1) * periodA < channel.size(); ++k)
    if ((k + 1) * periodA % periodB != 0 && k * periodA % periodB != 0) {
      EXPECT_NEAR(channel[(k + 1) * periodA] / channel[k * periodA], check.ratioA, 1e-3);
    }
  return check;
}

TEST(Reverb, IdentityPresetsMakeFourIndependentCombs) {
  struct Case {
    float preset;
    double sign;  // of each echo relative to the one before
  };
  for (const Case c : {Case{16.0f, 1.0}, Case{17.0f, -1.0}}) {
    EffectHarness<ReverbModule> harness(12);
    configure(harness.effect, {.size = 10.0f, .lowDecay = -10.0f, .highDecay = -10.0f, .matrix = c.preset});
    const Stereo response = harness.run(testing::impulse(22050, 1.0f, 1.0f));
    for (int channel = 0; channel < 2; ++channel) {
      const CombCheck check = checkCombs(response[channel]);
      EXPECT_TRUE(check.onlyMultiples) << "preset " << c.preset << " channel " << channel;
      EXPECT_GT(check.ratioA * c.sign, 0.9) << "preset " << c.preset;
      EXPECT_LT(check.ratioA * c.sign, 1.0) << "preset " << c.preset;
      EXPECT_GT(check.ratioB * c.sign, 0.9) << "preset " << c.preset;
      EXPECT_LT(check.ratioB * c.sign, 1.0) << "preset " << c.preset;
    }
  }
  // A mixing preset, by contrast, sends echoes from line to line.
  EffectHarness<ReverbModule> mixing(12);
  configure(mixing.effect, {.size = 10.0f, .lowDecay = -10.0f, .highDecay = -10.0f, .matrix = 0.0f});
  const Stereo response = mixing.run(testing::impulse(22050, 1.0f, 1.0f));
  EXPECT_FALSE(checkCombs(response.right).onlyMultiples);
}

TEST(Reverb, AnUnconnectedInputStopsTheReverbWhereItIs) {
  const Room room{.modDepth = 0.02f};
  const Stereo first = testing::impulse(4096, 1.0f, -0.5f);
  const Stereo rest = testing::sine(8192, 440.0, 0.25f);

  resetBlockSeed();
  EffectHarness<ReverbModule> steady(12);
  configure(steady.effect, room);
  steady.run(first);
  const Stereo expected = steady.run(rest);

  resetBlockSeed();
  EffectHarness<ReverbModule> paused(12);
  configure(paused.effect, room);
  paused.run(first);
  paused.disconnect();
  const Stereo gap = paused.run(testing::sine(2048, 1000.0, 1.0f));
  for (int c = 0; c < 2; ++c)
    for (float sample : gap[c]) ASSERT_EQ(sample, 0.0f);
  paused.effect.setInput(0, {&paused.source, 0});
  const Stereo resumed = paused.run(rest);
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < resumed.size(); ++i) ASSERT_EQ(resumed[c][i], expected[c][i]) << c << " " << i;
}

TEST(Reverb, OutOfRangePresetsTakeTheNearestRow) {
  for (const auto& [given, nearest] : {std::pair{25.0f, 17.0f}, std::pair{-3.0f, 0.0f}}) {
    Stereo outputs[2];
    for (int k = 0; k < 2; ++k) {
      resetBlockSeed();
      EffectHarness<ReverbModule> harness(12);
      configure(harness.effect, {.size = 10.0f, .matrix = k == 0 ? given : nearest});
      harness.effect.setParameter(1, k == 0 ? given : nearest);
      outputs[k] = harness.run(testing::impulse(8192, 1.0f, 1.0f));
    }
    EXPECT_EQ(outputs[0].left, outputs[1].left) << given;
    EXPECT_EQ(outputs[0].right, outputs[1].right) << given;
  }
}

}  // namespace
}  // namespace nightjar
