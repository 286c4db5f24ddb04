// Gradient noise: lattice tables, zeros at integers, period and smoothness.
#include "dsp/gradient_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nightjar {
namespace {

class GradientNoise : public ::testing::Test {
 protected:
  void SetUp() override { initNoiseTables(); }
};

TEST_F(GradientNoise, TablesAreAPermutationAndStayPutOnASecondInit) {
  std::vector<std::int32_t> sorted(noisePermutation().begin(), noisePermutation().end());
  std::sort(sorted.begin(), sorted.end());
  for (std::int32_t i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);

  const std::vector<std::int32_t> hashBefore(noiseHash().begin(), noiseHash().end());
  initNoiseTables();
  EXPECT_TRUE(std::equal(hashBefore.begin(), hashBefore.end(), noiseHash().begin()));
  // Every row of the hash is itself a permutation, so each lattice slope is
  // used equally often.
  for (std::int32_t row = 0; row < 256; row += 51) {
    std::vector<std::int32_t> values(hashBefore.begin() + 256 * row, hashBefore.begin() + 256 * (row + 1));
    std::sort(values.begin(), values.end());
    for (std::int32_t i = 0; i < 256; ++i) ASSERT_EQ(values[i], i) << "row " << row;
  }
}

TEST_F(GradientNoise, IsZeroAtEveryIntegerAndRepeatsEveryPeriod) {
  for (std::int64_t n = -70000; n <= 140000; n += 37) ASSERT_EQ(gradientNoise1D(static_cast<double>(n)), 0.0f) << n;
  for (std::int32_t i = -20000; i < 20000; i += 7) {
    const double x = i / 64.0;  // exact, so shifting by whole periods loses nothing
    ASSERT_EQ(gradientNoise1D(x), gradientNoise1D(x + kNoisePeriod)) << x;
    ASSERT_EQ(gradientNoise1D(x), gradientNoise1D(x - 3.0 * kNoisePeriod)) << x;
  }
}

TEST_F(GradientNoise, IsSmoothAndNotFlat) {
  // Each lattice slope is at most 8 and the windowed ramp has slope at most 1,
  // so with two neighbours and the 0.25 scale no slope can exceed 4.
  constexpr double kStep = 1.0 / 1024.0;
  double largestSlope = 0.0;
  double largestBend = 0.0;
  double sumSquares = 0.0;
  std::int32_t count = 0;
  double previous = gradientNoise1D(-40.0);
  double previousSlope = 0.0;
  for (double x = -40.0 + kStep; x < 40.0; x += kStep) {
    const double value = gradientNoise1D(x);
    const double slope = (value - previous) / kStep;
    if (count > 0) largestBend = std::max(largestBend, std::abs(slope - previousSlope));
    largestSlope = std::max(largestSlope, std::abs(slope));
    sumSquares += value * value;
    previous = value;
    previousSlope = slope;
    ++count;
  }
  EXPECT_LE(largestSlope, 4.0);
  // Continuous slope: neighbouring finite differences differ by a fraction of a step.
  EXPECT_LT(largestBend, 0.1);
  EXPECT_GT(std::sqrt(sumSquares / count), 0.05);
}

}  // namespace
}  // namespace nightjar
