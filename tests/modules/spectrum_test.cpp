/*
 * Tests the spectrum helpers. polarToBins turns a Spectrum's amplitudes and phases into a
 * BinArray, binsToWaveform renders one period of n samples from those bins, and synthesise is the
 * reference these renders are compared against. The tests also cover how growFloatArray keeps or
 * extends a BinArray's storage, and what Spectrum::copyTo copies.
 */
#include "modules/spectrum.h"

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

// Sums the sines of the spectrum's harmonics directly, in double.
std::vector<double> synthesise(const Spectrum& spectrum, std::int32_t n) {
  std::vector<double> samples(n, 0.0);
  // Entry k-1 is harmonic k. Only harmonics strictly below n/2 are summed here. The harmonic at
  // n/2 is handled separately below.
  for (std::int32_t k = 1; k < n / 2 && k <= spectrum.count; ++k) {
    for (std::int32_t j = 0; j < n; ++j) {
      samples[j] += spectrum.amplitudes[k - 1] * std::sin(kTwoPi * j * k / n - spectrum.phases[k - 1]);
    }
  }
  // When the spectrum is too short to reach harmonic n/2, there is no Nyquist term. For example, n
  // = 1024 with 256 entries returns here.
  if (n / 2 > spectrum.count) return samples;
  // At the Nyquist frequency only the sine's value at the sample points survives, and it is
  // halved. For amplitude 1 and phase -π/2 this gives -0.5·sin(-π/2) = +0.5, which is the
  // "alternating half" case below.
  const double nyquist = -0.5 * spectrum.amplitudes[n / 2 - 1] * std::sin(spectrum.phases[n / 2 - 1]);
  for (std::int32_t j = 0; j < n; ++j) samples[j] += j % 2 == 0 ? nyquist : -nyquist;
  return samples;
}

TEST(BinsToWaveform, GivesThePeriodOfTheSpectrumsSines) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> amplitude(0.0f, 1.0f);
  std::uniform_real_distribution<float> phase(-3.0f, 3.0f);
  // 256 entries: the shorter periods must ignore the harmonics above n/2.
  Spectrum spectrum;
  spectrum.init(256);
  for (std::int32_t k = 0; k < spectrum.count; ++k) {
    spectrum.amplitudes[k] = amplitude(random);
    spectrum.phases[k] = phase(random);
  }
  BinArray bins;
  bins.binCount = 1024;
  growFloatArray(bins, 2 * bins.binCount);
  polarToBins(spectrum, bins);

  for (std::int32_t n : {4, 8, 64, 1024}) {
    std::vector<float> samples(n);
    binsToWaveform(bins, samples.data(), n);
    const std::vector<double> expected = synthesise(spectrum, n);
    // The tolerance grows with the transform's depth and with the signal's peak. For n = 1024 it
    // is 2e-5 times the largest sample.
    const double tolerance = 2e-6 * std::log2(n) * largestMagnitude(expected);
    for (std::int32_t j = 0; j < n; ++j)
      ASSERT_NEAR(samples[j], expected[j], tolerance) << "n " << n << " sample " << j;
  }
}

TEST(BinsToWaveform, NamedShapesAndTinyPeriods) {
  constexpr std::int32_t n = 16;
  const float halfPi = static_cast<float>(std::numbers::pi / 2);
  struct Case {
    const char* name;
    std::int32_t entry;
    float phase;
    double (*expected)(std::int32_t j);
  };
  const Case cases[] = {
      {"sine", 0, 0.0f, [](std::int32_t j) { return std::sin(kTwoPi * j / n); }},
      {"minus cosine", 0, halfPi, [](std::int32_t j) { return -std::cos(kTwoPi * j / n); }},
      {"alternating half", n / 2 - 1, -halfPi, [](std::int32_t j) { return j % 2 == 0 ? 0.5 : -0.5; }},
  };
  Spectrum spectrum;
  spectrum.init(n);
  BinArray bins;
  bins.binCount = n;
  growFloatArray(bins, 2 * n);
  for (const Case& c : cases) {
    spectrum.clear();
    spectrum.amplitudes[c.entry] = 1.0f;
    spectrum.phases[c.entry] = c.phase;
    polarToBins(spectrum, bins);
    float samples[n];
    binsToWaveform(bins, samples, n);
    for (std::int32_t j = 0; j < n; ++j) EXPECT_NEAR(samples[j], c.expected(j), 1e-6) << c.name << " sample " << j;
  }

  // Two samples hold the whole first harmonic's real part, alternating; one sample is silent.
  spectrum.clear();
  spectrum.amplitudes[0] = 0.75f;
  spectrum.phases[0] = -halfPi;
  polarToBins(spectrum, bins);
  // Both samples start at 9, so any sample the call fails to write would show.
  float samples[2] = {9.0f, 9.0f};
  binsToWaveform(bins, samples, 2);
  EXPECT_NEAR(samples[0], 0.75f, 1e-6);
  EXPECT_NEAR(samples[1], -0.75f, 1e-6);
  binsToWaveform(bins, samples, 1);
  EXPECT_EQ(samples[0], 0.0f);
}

TEST(BinArray, GrowsKeepingBinsAndPolarToBinsClearsStaleOnes) {
  BinArray bins;
  bins.binCount = 4;
  growFloatArray(bins, 8);
  Spectrum full;
  full.init(4);
  for (std::int32_t k = 0; k < 4; ++k) full.amplitudes[k] = 1.0f;
  polarToBins(full, bins);
  const std::vector<float> before(bins.data.begin(), bins.data.end());

  // Asking for less than the current capacity changes neither the capacity nor the data.
  growFloatArray(bins, 6);
  EXPECT_EQ(bins.capacity, 8);
  EXPECT_EQ(std::vector<float>(bins.data.begin(), bins.data.end()), before);
  growFloatArray(bins, 12);
  EXPECT_EQ(bins.capacity, 12);
  EXPECT_EQ(bins.binCount, 4);
  // Growing keeps the existing values and fills the new tail with zeros, while binCount stays at
  // 4.
  for (std::int32_t i = 0; i < 8; ++i) EXPECT_EQ(bins.data[i], before[i]);
  for (std::int32_t i = 8; i < 12; ++i) EXPECT_EQ(bins.data[i], 0.0f);

  // A shorter spectrum leaves no trace of the longer one it replaces.
  Spectrum shorter;
  shorter.init(1);
  shorter.amplitudes[0] = 0.5f;
  polarToBins(shorter, bins);
  // The one-entry spectrum writes only the first two floats. Every float from index 2 up to the
  // old length is zeroed rather than left over from the 4-entry spectrum.
  for (std::int32_t i = 2; i < 8; ++i) EXPECT_EQ(bins.data[i], 0.0f) << i;
  EXPECT_NEAR(bins.data[1], 0.5f, 1e-7);  // phase 0 lands on the imaginary axis

  // copyTo moves this spectrum's entries and leaves the destination's count.
  shorter.phases[0] = 0.25f;
  shorter.copyTo(full);
  // Only the source's single entry is copied. The destination keeps its count of 4 and its later
  // entries, such as entry 1 at 1.0.
  EXPECT_EQ(full.count, 4);
  EXPECT_EQ(full.amplitudes[0], 0.5f);
  EXPECT_EQ(full.phases[0], 0.25f);
  EXPECT_EQ(full.amplitudes[1], 1.0f);
}

}  // namespace
}  // namespace nightjar
