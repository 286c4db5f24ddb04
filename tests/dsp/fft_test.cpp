/*
 * Checks inverseRealFft on seeded random spectra of 4, 8 and 1024 points against a direct inverse
 * DFT summed in double precision. The input packs bin 0 in data[0], the Nyquist bin in data[1] and
 * bin k's two parts in data[2k] and data[2k+1].
 */
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tests/dsp/reference_math.h"

namespace nightjar {
namespace {

using testing::kTwoPi;
using testing::largestMagnitude;

TEST(InverseRealFft, MatchesDirectInverseDft) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (std::int32_t n : {4, 8, 1024}) {
    std::vector<float> data(n);
    for (float& value : data) value = uniform(random);

    std::vector<double> expected(n);
    for (std::int32_t j = 0; j < n; ++j) {
      // The DC and Nyquist bins enter at half weight, and the Nyquist term alternates in sign from
      // sample to sample.
      double sum = 0.5 * (data[0] + data[1] * (j % 2 == 0 ? 1.0 : -1.0));
      for (std::int32_t k = 1; k < n / 2; ++k) {
        const double angle = kTwoPi * static_cast<double>(j) * k / n;
        sum += data[2 * k] * std::cos(angle) + data[2 * k + 1] * std::sin(angle);
      }
      expected[j] = sum;
    }

    inverseRealFft(n, data.data());
    // Float rounding grows with the number of butterfly stages.
    const double tolerance = 1e-6 * std::log2(n) * largestMagnitude(expected);
    for (std::int32_t j = 0; j < n; ++j) ASSERT_NEAR(data[j], expected[j], tolerance) << "n " << n << " sample " << j;
  }
}

}  // namespace
}  // namespace nightjar
