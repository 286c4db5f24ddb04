#include "dsp/equiripple_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace nightjar {
namespace {

// |H(f)| of the taps by a direct DFT, independent of the design's own
// interpolation of the response.
double magnitudeAt(const std::vector<float>& taps, std::int32_t tapCount, double frequency) {
  double real = 0.0;
  double imaginary = 0.0;
  for (std::int32_t n = 0; n < tapCount; ++n) {
    const double angle = 2.0 * std::numbers::pi * frequency * n;
    real += taps[n] * std::cos(angle);
    imaginary -= taps[n] * std::sin(angle);
  }
  return std::hypot(real, imaginary);
}

struct BandFigures {
  double passbandRippleDb;   // largest |gain| in dB over the pass band
  double stopbandDb;         // largest gain in dB over the stop band (negative)
  double passbandDeviation;  // largest |gain - 1| over the pass band
  double stopbandDeviation;  // largest gain over the stop band
};

BandFigures measureBands(const FirKernel& kernel, double passEdge, double stopEdge) {
  BandFigures figures{0.0, -400.0, 0.0, 0.0};
  constexpr int kPassPoints = 1500;
  constexpr int kStopPoints = 12000;
  for (int i = 0; i <= kPassPoints; ++i) {
    const double gain = magnitudeAt(kernel.taps, kernel.tapCount, passEdge * i / kPassPoints);
    figures.passbandRippleDb = std::max(figures.passbandRippleDb, std::fabs(20.0 * std::log10(gain)));
    figures.passbandDeviation = std::max(figures.passbandDeviation, std::fabs(gain - 1.0));
  }
  for (int i = 0; i <= kStopPoints; ++i) {
    const double gain = magnitudeAt(kernel.taps, kernel.tapCount, stopEdge + (0.5 - stopEdge) * i / kStopPoints);
    figures.stopbandDb = std::max(figures.stopbandDb, 20.0 * std::log10(gain));
    figures.stopbandDeviation = std::max(figures.stopbandDeviation, gain);
  }
  return figures;
}

// The two filters the synthesizer designs.
TEST(EquirippleDesign, LowpassDesignsAreSymmetricAndMeetTheirBands) {
  struct Case {
    std::int32_t tapCount;
    std::int32_t padCount;
    double passEdge;
    double transitionWidth;
    double stopbandDb;
    double passbandRippleDb;
    double allowedRippleDb;
    double requiredStopbandDb;
  };
  const Case cases[] = {
      {767, 2, 0.00703125, 0.005078125, -85.0, 0.08, 0.08, -84.5},
      {31, 1, 0.0625, 0.0625, -60.0, 1.22, 1.22, -59.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tapCount << " taps");
    FirKernel kernel;
    designLowpassFir(kernel, c.tapCount, c.padCount, c.passEdge, c.transitionWidth, c.stopbandDb, c.passbandRippleDb);
    ASSERT_EQ(kernel.tapCount, c.tapCount);
    ASSERT_EQ(kernel.taps.size(), static_cast<std::size_t>(c.tapCount + c.padCount));
    for (std::int32_t n = 0; n < c.tapCount; ++n) {
      ASSERT_EQ(kernel.tapsDouble[n], kernel.tapsDouble[c.tapCount - 1 - n]) << "tap " << n;
      ASSERT_FLOAT_EQ(kernel.taps[n], static_cast<float>(kernel.tapsDouble[n])) << "tap " << n;
    }
    for (std::int32_t n = c.tapCount; n < c.tapCount + c.padCount; ++n) {
      EXPECT_EQ(kernel.taps[n], 0.0f);
      EXPECT_EQ(kernel.tapsDouble[n], 0.0);
    }

    const BandFigures figures = measureBands(kernel, c.passEdge, c.passEdge + c.transitionWidth);
    EXPECT_LE(figures.passbandRippleDb, c.allowedRippleDb);
    EXPECT_LE(figures.stopbandDb, c.requiredStopbandDb);
    // Equiripple: the weighted peak errors of the two bands are the same.
    const double passWeight = std::pow(10.0, c.stopbandDb * 0.05) / (1.0 - std::pow(10.0, -0.05 * c.passbandRippleDb));
    EXPECT_NEAR(figures.passbandDeviation * passWeight / figures.stopbandDeviation, 1.0, 0.02);
    std::printf("[ figures  ] %d taps: pass-band ripple %.4f dB, stop band %.2f dB\n", c.tapCount,
                figures.passbandRippleDb, figures.stopbandDb);
  }
}

// An even tap count fits the response divided by its built-in zero at the
// Nyquist frequency; the result must still be symmetric and equiripple.
TEST(EquirippleDesign, EvenTapCountIsSymmetricAndEquiripple) {
  constexpr std::int32_t kTaps = 32;
  const std::array<FirBand, 2> bands = {FirBand{0.0, 0.1, 1.0, 10.0}, FirBand{0.2, 0.5, 0.0, 1.0}};
  FirKernel kernel;
  kernel.tapCount = kTaps;
  kernel.tapsDouble.resize(kTaps);
  designEquiripple(kernel.tapsDouble.data(), kTaps, bands);
  for (double tap : kernel.tapsDouble) kernel.taps.push_back(static_cast<float>(tap));
  for (std::int32_t n = 0; n < kTaps; ++n) ASSERT_EQ(kernel.tapsDouble[n], kernel.tapsDouble[kTaps - 1 - n]);

  const BandFigures figures = measureBands(kernel, 0.1, 0.2);
  EXPECT_NEAR(figures.passbandDeviation * 10.0 / figures.stopbandDeviation, 1.0, 0.02);
  // An independent Remez implementation reaches -46.8 dB with these bands.
  EXPECT_LT(figures.stopbandDb, -46.5);
  EXPECT_LT(magnitudeAt(kernel.taps, kTaps, 0.5), 1e-6);
}

}  // namespace
}  // namespace nightjar
