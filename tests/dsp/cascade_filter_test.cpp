/*
 * Checks the cascade filter's designs through the frequency response of the sections they write.
 * It covers how many sections each response and slope take, where the design frequency tops out
 * for a given sample rate, and that a filter redesigning one setting after another gives the exact
 * coefficients a fresh filter would. design writes into whichever section array it is handed,
 * current or target, and sets chain.sectionCount.
 */
#include "dsp/cascade_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace nightjar {
namespace {

// Magnitude in dB of digital sections at `frequency` (a fraction of the rate).
double sectionsGainDb(const BiquadSection* sections, std::int32_t count, double frequency) {
  // z here stands for e^(-j2πf), the inverse of the unit-circle point, so each factor is a0 (b0 +
  // b1 z + b2 z²) / (1 + a1 z + a2 z²) with the denominator's leading 1 implied. At f = 0, z = 1
  // and the gain is a0 (b0 + b1 + b2) / (1 + a1 + a2).
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency);
  std::complex<double> response = 1.0;
  for (std::int32_t i = 0; i < count; ++i) {
    const BiquadSection& s = sections[i];
    response *= s.a0 * (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
  }
  return 20.0 * std::log10(std::abs(response));
}

TEST(CascadeFilter, DesignsOneToFiveSections) {
  struct Case {
    CascadeResponse response;
    CascadeSlope slope;
    bool withPeak;
    std::int32_t sections;
  };
  const Case cases[] = {
      {CascadeResponse::Lowpass, CascadeSlope::FirstOrder, false, 1},
      {CascadeResponse::Highpass, CascadeSlope::FourthOrder, false, 2},
      {CascadeResponse::Bandpass, CascadeSlope::FirstOrder, true, 3},
      {CascadeResponse::Bandpass, CascadeSlope::FourthOrder, true, 5},
  };
  for (const Case& c : cases) {
    CascadeFilter filter(false, c.withPeak);
    filter.setSampleRate(44100.0);
    filter.response = c.response;
    filter.slope = c.slope;
    filter.design(filter.chain.current, 1000.0, 1.0, 0.0, 0.5);
    EXPECT_EQ(filter.chain.sectionCount, c.sections);
  }
}

// Far above the range, a second-order low-pass lands on its highest design
// frequency, where a Butterworth response is 3 dB down; a flat peak adds nothing.
TEST(CascadeFilter, HighestDesignFrequencyIsNinetyPercentOfNyquistUpTo22050Hz) {
  struct Case {
    double rate, highestHz;
  };
  // Each highest frequency is 0.45 of the rate, capped at 22050 Hz. 44100 gives 19845 and 48000
  // gives 21600, while 50000 would give 22500 and is capped, as is 96000. -3.0103 dB is 20
  // log10(1/√2).
  for (const Case c :
       {Case{44100.0, 19845.0}, Case{48000.0, 21600.0}, Case{50000.0, 22050.0}, Case{96000.0, 22050.0}}) {
    CascadeFilter filter(false, true);
    filter.setSampleRate(c.rate);
    filter.slope = CascadeSlope::SecondOrder;
    BiquadSection* sections = filter.chain.target;
    filter.design(sections, 1.0e6, 0.0, 0.0, 1.0);
    EXPECT_NEAR(sectionsGainDb(sections, filter.chain.sectionCount, c.highestHz / c.rate), -3.0103, 0.001) << c.rate;
  }
}

// A filter that designs one setting after another reuses what an unchanged
// frequency, level or width allows; each design must still be the one a
// fresh filter makes.
TEST(CascadeFilter, ARedesignEqualsAFreshDesign) {
  struct Setting {
    CascadeResponse response;
    double cutoffHz, octaves, peakDb, breadth;
  };
  // Each setting differs from the one before it in one or two parameters, starting with an exact
  // repeat, so every kind of change is met with the rest held.
  const Setting settings[] = {
      {CascadeResponse::Bandpass, 1000.0, 1.0, 12.0, 0.5}, {CascadeResponse::Bandpass, 1000.0, 1.0, 12.0, 0.5},
      {CascadeResponse::Bandpass, 1000.0, 2.0, 12.0, 0.5}, {CascadeResponse::Bandpass, 1000.0, 2.0, 6.0, 0.5},
      {CascadeResponse::Lowpass, 1000.0, 2.0, 6.0, 0.2},   {CascadeResponse::Highpass, 1000.0, 2.0, 6.0, 0.2},
      {CascadeResponse::Highpass, 500.0, 2.0, 6.0, 0.2},   {CascadeResponse::Lowpass, 1000.0, 2.0, 0.0, 0.2},
  };
  CascadeFilter reused(false, true);
  reused.setSampleRate(44100.0);
  reused.slope = CascadeSlope::FourthOrder;
  for (const Setting& setting : settings) {
    CascadeFilter fresh(false, true);
    fresh.setSampleRate(44100.0);
    fresh.slope = CascadeSlope::FourthOrder;
    for (CascadeFilter* filter : {&reused, &fresh}) {
      filter->response = setting.response;
      filter->design(filter->chain.target, setting.cutoffHz, setting.octaves, setting.peakDb, setting.breadth);
    }
    // Counts must match before the loop below reads both target arrays up to fresh's count.
    ASSERT_EQ(reused.chain.sectionCount, fresh.chain.sectionCount);
    for (std::int32_t i = 0; i < fresh.chain.sectionCount; ++i) {
      const BiquadSection& a = reused.chain.target[i];
      const BiquadSection& b = fresh.chain.target[i];
      // Exact equality, with no tolerance: reuse must not change a single bit.
      EXPECT_TRUE(a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2)
          << "section " << i << " at " << setting.cutoffHz << " Hz, " << setting.peakDb << " dB";
    }
  }
}

}  // namespace
}  // namespace nightjar
