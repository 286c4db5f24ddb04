#include "modules/echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;
using testing::kRate;
using testing::Signal;
using testing::Stereo;

// Wet signal only; the remaining parameters as given.
void configure(Echo& echo, float syncIndex, float delay, float feedbackDbPerSecond, float routing) {
  echo.setParameter(1, syncIndex);
  echo.setParameter(2, delay);
  echo.setParameter(3, feedbackDbPerSecond);
  echo.setParameter(4, -400.0f);
  echo.setParameter(5, 0.0f);
  echo.setParameter(6, routing);
}

// Frame of the largest magnitude in [from, to).
std::size_t loudestFrame(const Signal& signal, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::max_element(signal.begin() + static_cast<std::ptrdiff_t>(from),
                                                   signal.begin() + static_cast<std::ptrdiff_t>(to),
                                                   [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                                  signal.begin());
}

// The energy of an echo, which linear interpolation may spread over two frames.
double echoLevel(const Signal& signal, std::size_t at) {
  double energy = 0.0;
  for (std::size_t i = at - 2; i <= at + 2; ++i) energy += static_cast<double>(signal[i]) * signal[i];
  return std::sqrt(energy);
}

// Also with blocks four times the song's: the echo keeps a read position for
// every frame of the block size it is given.
TEST(Echo, OneBeatAt250BpmRepeatsEvery10584Frames) {
  for (const std::int32_t block : {testing::kBlock, 4 * testing::kBlock}) {
    EffectHarness<Echo> harness(10, block);
    configure(harness.effect, 5.0f, 0.0f, -6.0f, 0.0f);
    const std::size_t start = 1000;
    Stereo input(start + 4 * 10584);
    input.left[start] = input.right[start] = 1.0f;
    const Stereo out = harness.run(input, block);
    for (int c = 0; c < 2; ++c) {
      std::size_t previous = start;
      for (int repeat = 1; repeat <= 3; ++repeat) {
        const std::size_t at = loudestFrame(out[c], previous + 1000, std::min(out.size(), previous + 12000));
        EXPECT_EQ(at - previous, 10584u) << "block " << block << " channel " << c << " repeat " << repeat;
        previous = at;
      }
    }
  }
}

// Where an echo sits and how strong it is: linear interpolation spreads an
// impulse over neighbouring frames but keeps its centroid and its sum.
struct EchoFigures {
  double centroid;
  double sum;
  double peakShare;  // of the sum, in the loudest frame
};

EchoFigures measureEcho(const Signal& signal, std::size_t around, std::size_t halfWidth) {
  EchoFigures figures{0.0, 0.0, 0.0};
  double moment = 0.0, peak = 0.0;
  for (std::size_t i = around - halfWidth; i <= around + halfWidth; ++i) {
    figures.sum += signal[i];
    moment += static_cast<double>(i) * signal[i];
    peak = std::max(peak, static_cast<double>(signal[i]));
  }
  figures.centroid = moment / figures.sum;
  figures.peakShare = peak / figures.sum;
  return figures;
}

// A one-beat echo at 250 beats per minute repeats every 10583.999 frames. The
// read position is a float in the hundreds of thousands, so any bias in its
// arithmetic shows as a drift of the period, a wrong decay and a smeared echo
// after a few passes; the line also wraps round under the later impulse.
TEST(Echo, ASyncedEchoKeepsItsPeriodAndDecayForTwentyRepeats) {
  const double period = 44100.0 * 4.0 / (250.0 * 0.0166666675 * 4.0);
  const double stepDb = -20.0 * period / 44100.0;  // -20 dB per second
  constexpr int kRepeats = 20;
  for (const std::size_t start : {std::size_t{1000}, std::size_t{520000}}) {
    EffectHarness<Echo> harness(10);
    configure(harness.effect, 5.0f, 0.0f, -20.0f, 0.0f);
    Stereo input(start + static_cast<std::size_t>((kRepeats + 1) * period));
    input.left[start] = input.right[start] = 1.0f;
    const Stereo out = harness.run(input);
    for (int c = 0; c < 2; ++c) {
      EchoFigures previous{static_cast<double>(start), 1.0, 1.0};
      for (int repeat = 1; repeat <= kRepeats; ++repeat) {
        SCOPED_TRACE(::testing::Message() << "start " << start << ", channel " << c << ", repeat " << repeat);
        const auto expected = static_cast<std::size_t>(static_cast<double>(start) + repeat * period + 0.5);
        const EchoFigures echo = measureEcho(out[c], expected, 8);
        EXPECT_NEAR(echo.centroid - previous.centroid, period, 0.01);
        if (repeat > 1) {
          EXPECT_NEAR(testing::toDb(echo.sum / previous.sum), stepDb, 0.005);
        }
        EXPECT_GT(echo.peakShare, 0.97);
        previous = echo;
      }
    }
  }
}

TEST(Echo, TheFeedbackIsARatePerSecond) {
  struct Case {
    float delay;
    double stepDb;  // between repeats, for -20 dB per second
  };
  for (const Case c : {Case{0.5f, -10.0}, Case{0.25f, -5.0}}) {
    EffectHarness<Echo> harness(10);
    configure(harness.effect, 0.0f, c.delay, -20.0f, 0.0f);
    const auto period = static_cast<std::size_t>(c.delay * kRate);
    const Stereo out = harness.run(testing::impulse(4 * period + 100, 1.0f, 0.0f));
    for (int repeat = 1; repeat < 4; ++repeat) {
      const double step =
          testing::toDb(echoLevel(out.left, (repeat + 1) * period) / echoLevel(out.left, repeat * period));
      EXPECT_NEAR(step, c.stepDb, 0.05) << "delay " << c.delay << " repeat " << repeat;
    }
    EXPECT_NEAR(echoLevel(out.left, period), 1.0, 1e-5);
  }
}

TEST(Echo, PingPongSendsALeftImpulseLeftThenRight) {
  EffectHarness<Echo> harness(10);
  const float delay = 0.1f;
  configure(harness.effect, 0.0f, delay, -10.0f, 2.0f);
  const auto period = static_cast<std::size_t>(delay * kRate);
  const Stereo out = harness.run(testing::impulse(3 * period + 100, 1.0f, 0.0f));
  const double feedback = std::pow(10.0, -10.0 * delay / 20.0);
  EXPECT_NEAR(echoLevel(out.left, period), 0.70710677, 1e-5);
  EXPECT_LT(echoLevel(out.right, period), 1e-6);
  EXPECT_LT(echoLevel(out.left, 2 * period), 1e-6);
  EXPECT_NEAR(echoLevel(out.right, 2 * period), 0.70710677 * feedback, 1e-5);
  EXPECT_NEAR(echoLevel(out.left, 3 * period), 0.70710677 * feedback * feedback, 1e-5);
}

// A feedback filter acts once more on every repeat: the first echo has
// passed it once, and each repeat has the previous one's spectrum times the
// filter's response and the feedback gain. Reference: the magnitude of a
// bilinear-transformed Butterworth filter.
TEST(Echo, FeedbackFiltersShapeEachRepeatOnceMore) {
  struct Case {
    std::int32_t orderParameter;  // 7 high-pass, 9 low-pass
    float order;
    bool highpass;
  };
  const double cutoffHz = 880.0;  // note 81
  for (const Case c : {Case{9, 2.0f, false}, Case{7, 1.0f, true}, Case{9, 5.0f, false}}) {
    EffectHarness<Echo> harness(10);
    const float delay = 0.1f;
    configure(harness.effect, 0.0f, delay, -10.0f, 0.0f);
    harness.effect.setParameter(c.orderParameter, c.order);
    harness.effect.setParameter(c.orderParameter + 1, 81.0f);
    const auto period = static_cast<std::size_t>(delay * kRate);
    const Stereo out = harness.run(testing::impulse(3 * period + 100, 1.0f, 0.0f));
    const double feedback = std::pow(10.0, -10.0 * delay / 20.0);
    const int order = std::min(static_cast<int>(c.order), 2);
    for (double hz : {220.0, 880.0, 3520.0}) {
      const double ratio = std::tan(std::numbers::pi * hz / kRate) / std::tan(std::numbers::pi * cutoffHz / kRate);
      const double expected = 1.0 / std::sqrt(1.0 + std::pow(c.highpass ? 1.0 / ratio : ratio, 2 * order));
      const double first = testing::transientMagnitude(out.left, hz, period - 8, period);
      const double second = testing::transientMagnitude(out.left, hz, 2 * period - 8, period);
      EXPECT_NEAR(testing::toDb(first), testing::toDb(expected), 0.05) << c.order << " at " << hz;
      EXPECT_NEAR(testing::toDb(second / first), testing::toDb(expected * feedback), 0.05) << c.order << " at " << hz;
    }
  }
}

}  // namespace
}  // namespace nightjar
