#include "dsp/interpolation_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/equiripple_design.h"

namespace nightjar {
namespace {

// The kernel, and its prototype designed again here as the reference that
// the kernel's readings are measured against.
class InterpolationKernelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    buildInterpolationKernel();
    designLowpassFir(prototype, 767, 2, 0.00703125, 0.005078125, -85.0, 0.08);
  }

  // |H(f)| of the prototype by a direct DFT, f relative to the prototype's rate.
  static double prototypeGain(double frequency) {
    double real = 0.0;
    double imaginary = 0.0;
    for (std::int32_t n = 0; n < prototype.tapCount; ++n) {
      real += prototype.taps[n] * std::cos(2.0 * std::numbers::pi * frequency * n);
      imaginary -= prototype.taps[n] * std::sin(2.0 * std::numbers::pi * frequency * n);
    }
    return std::hypot(real, imaginary);
  }

  static inline FirKernel prototype;
};

#if defined(__SSE2__)
TEST_F(InterpolationKernelTest, VectorAndPortablePathsAgreeBitForBit) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<std::int16_t> samples(4096);
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(sample(random));
  std::uniform_real_distribution<double> position(5.0, 4080.0);

  for (int i = 0; i < 20000; ++i) {
    // Every fourth position falls exactly on a phase, where t = 0.
    const double p = i % 4 == 0 ? std::floor(position(random) * 64.0) / 64.0 : position(random);
    const std::int32_t whole = static_cast<std::int32_t>(p);
    const double fraction64 = (p - whole) * 64.0;
    const std::int32_t phase = static_cast<std::int32_t>(fraction64);
    const float t = static_cast<float>(fraction64 - phase);
    const float* record = interpolationKernel.table + phase * InterpolationKernel::recordFloats;
    const float vector = interpolateRecordSse(record, samples.data() + whole - 5, t);
    const float portable = interpolateRecordPortable(record, samples.data() + whole - 5, t);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(vector), std::bit_cast<std::uint32_t>(portable)) << "position " << p;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(interpolateSample16(samples.data(), p)),
              std::bit_cast<std::uint32_t>(vector));
  }
}
#endif

// Oscillators read four positions at once; each result must be the bits of
// its single reading.
TEST_F(InterpolationKernelTest, FourReadingsAtOnceGiveTheSingleReadings) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<std::int16_t> samples(4096);
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(sample(random));
  std::uniform_real_distribution<double> position(5.0, 4080.0);
  for (int i = 0; i < 5000; ++i) {
    double positions[4];
    FloatLanes4 lanes[4];
    for (int q = 0; q < 4; ++q) {
      positions[q] = q == 0 ? std::floor(position(random)) : position(random);
      lanes[q] = interpolationLanes(samples.data(), positions[q]);
    }
    const FloatLanes4 four = finishInterpolations(lanes[0], lanes[1], lanes[2], lanes[3]);
    for (int q = 0; q < 4; ++q)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(four[q]),
                std::bit_cast<std::uint32_t>(interpolateSample16(samples.data(), positions[q])))
          << "position " << positions[q];
  }
}

TEST_F(InterpolationKernelTest, ConstantFullScaleReadsAsOneAtEveryPosition) {
  // The newest tap of phase 0, after phase 0 is normalised to unit gain: the
  // stretch after the last phase loses t times this much of its gain.
  float phase0Sum = 0.0f;
  for (int k = 0; k < 12; ++k) phase0Sum += prototype.taps[64 * k];
  const double edgeTap = prototype.taps[0] / phase0Sum;

  const std::vector<std::int16_t> constant(32, 32767);
  double largestError = 0.0;
  for (int step = 0; step < 64 * 16; ++step) {
    const double fraction = step / (64.0 * 16.0);
    const double position = 10.0 + fraction;
    const double t = fraction * 64.0 - std::floor(fraction * 64.0);
    const double expected = fraction * 64.0 >= 63.0 ? 1.0 - t * edgeTap : 1.0;
    const double error = interpolateSample16(constant.data(), position) - expected;
    largestError = std::max(largestError, std::fabs(error));
  }
  EXPECT_LT(largestError, 1e-6);
}

struct SineFit {
  double amplitude;
  double residualRms;
};

// Least-squares fit of a cos + b sin + c at angular frequency omega; what the
// fit leaves over is everything that is not the tone.
SineFit fitSine(const std::vector<double>& y, double omega) {
  double m[3][4] = {};
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double basis[3] = {std::cos(omega * i), std::sin(omega * i), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      m[r][3] += basis[r] * y[i];
    }
  }
  for (int pivot = 0; pivot < 3; ++pivot) {
    for (int r = 0; r < 3; ++r) {
      if (r == pivot) continue;
      const double factor = m[r][pivot] / m[pivot][pivot];
      for (int c = 0; c < 4; ++c) m[r][c] -= factor * m[pivot][c];
    }
  }
  const double a = m[0][3] / m[0][0];
  const double b = m[1][3] / m[1][1];
  const double c = m[2][3] / m[2][2];
  double squares = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double residual = y[i] - (a * std::cos(omega * i) + b * std::sin(omega * i) + c);
    squares += residual * residual;
  }
  return {std::hypot(a, b), std::sqrt(squares / static_cast<double>(y.size()))};
}

// Tones up to 1/8 of the table rate, read at steps below and above one sample.
// Each phase is scaled to unit DC gain, and DC sits at an extreme of the
// prototype's ripple, so a tone's gain may reach the ripple's full
// peak-to-peak span, twice the 0.08 dB the design allows either side.
TEST_F(InterpolationKernelTest, ReadsSinesWithinThePassbandRippleAndNothingElseAbove60Db) {
  constexpr double kInputLevel = 30000.0;
  constexpr int kOutputs = 4096;
  for (double frequency : {0.01, 0.05, 0.1, 0.125}) {
    for (double step : {0.6180339887, 1.3247179572}) {
      std::vector<std::int16_t> table(8192);
      for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] =
            static_cast<std::int16_t>(std::lround(kInputLevel * std::sin(2.0 * std::numbers::pi * frequency * i)));
      }
      std::vector<double> output(kOutputs);
      for (int m = 0; m < kOutputs; ++m) output[m] = interpolateSample16(table.data(), 8.3 + m * step);

      const SineFit fit = fitSine(output, 2.0 * std::numbers::pi * frequency * step);
      const double gainDb = 20.0 * std::log10(fit.amplitude / (kInputLevel * kSample16Scale));
      const double residualDb = 20.0 * std::log10(fit.residualRms / (fit.amplitude / std::sqrt(2.0)));
      const double prototypeGainDb = 20.0 * std::log10(prototypeGain(frequency / 64.0) / prototypeGain(0.0));
      EXPECT_NEAR(gainDb, prototypeGainDb, 0.005) << "frequency " << frequency << " step " << step;
      EXPECT_LE(std::fabs(gainDb), 2.0 * 0.08) << "frequency " << frequency << " step " << step;
      EXPECT_LE(residualDb, -60.0) << "frequency " << frequency << " step " << step;
      std::printf(
          "[ figures  ] frequency %.3f step %.3f: gain %+.4f dB (prototype %+.4f dB), everything else %.1f dB\n",
          frequency, step, gainDb, prototypeGainDb, residualDb);
    }
  }
}

}  // namespace
}  // namespace nightjar
