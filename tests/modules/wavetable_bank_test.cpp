/*
 * Tests WavetableBank in two modes. In the mip-map mode, build computes every octave table at
 * once. In the note mode, build only invalidates the tables, and each table is computed when it is
 * first read. seriesSpectrum gives harmonic h the amplitude sign/h, so each table's contents can
 * be checked against that known series by direct correlation.
 */
#include "modules/wavetable_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace nightjar {
namespace {

Spectrum seriesSpectrum(float sign) {
  Spectrum spectrum;
  spectrum.init(256);
  for (std::int32_t k = 0; k < 256; ++k) spectrum.amplitudes[k] = sign / static_cast<float>(k + 1);
  return spectrum;
}

// Amplitude of harmonic h in one period, by direct correlation.
double harmonicAmplitude(const Wavetable& table, std::int32_t h) {
  std::complex<double> sum = 0.0;
  for (std::int32_t j = 0; j < table.length; ++j)
    sum += static_cast<double>(table.samples[j]) * std::polar(1.0, -2.0 * std::numbers::pi * h * j / table.length);
  // Twice the normalised correlation magnitude is the amplitude of a real sinusoid at harmonic h.
  return 2.0 * std::abs(sum) / table.length;
}

// Each octave's table keeps the harmonics below its own Nyquist limit, all
// scaled by the one normalisation taken from the longest table.
TEST(MipMapBank, TablesAreBandLimitedOctavesWithOneNormalisation) {
  WavetableBank bank(kMipMapSize, false);
  ASSERT_EQ(bank.tableCount, 10);
  bank.build(seriesSpectrum(1.0f));
  const Wavetable& longest = bank.getTable(0);
  std::int32_t peak = 0;
  for (std::int32_t j = 0; j < longest.length; ++j)
    peak = std::max(peak, std::abs(static_cast<std::int32_t>(longest.samples[j])));
  // The longest table is scaled so that its peak is 32766 or more, close to the integer full
  // scale.
  EXPECT_GE(peak, 32766);
  const double fundamental = harmonicAmplitude(longest, 1);

  for (std::int32_t t = 0; t < bank.tableCount; ++t) {
    const Wavetable& table = bank.getTable(t);
    // Table t halves the length of the table before it: 1024 samples for t = 0, down to 2 samples
    // for t = 9.
    EXPECT_EQ(table.length, 1024 >> t);
    EXPECT_EQ(table.period, table.length);
    EXPECT_EQ(table.cycles, 1);
    // The loop checks harmonics 1, 3, 7, 15, 31, 63, 127 and 255, but only those below half the
    // table length. Table 7, with 8 samples, checks only 1 and 3, and table 9 checks none. Each
    // harmonic must keep the longest table's fundamental divided by h, to within 2.
    for (std::int32_t h = 1; h < std::min(table.length / 2, 257); h = 2 * h + 1)
      EXPECT_NEAR(harmonicAmplitude(table, h), fundamental / h, 2.0) << "table " << t << " harmonic " << h;
  }
  // Two samples catch harmonic 1 at its zero crossings.
  EXPECT_EQ(bank.getTable(9).samples[0], 0);
  // A 2-sample table samples harmonic 1 at phases 0 and π, where the sine is zero.
  EXPECT_EQ(bank.getTable(9).samples[1], 0);
}

TEST(MipMapBank, NegativeSpectrumInvertsAndSilentSpectrumGivesZeros) {
  WavetableBank positive(kMipMapSize, false);
  WavetableBank negative(kMipMapSize, false);
  positive.build(seriesSpectrum(1.0f));
  negative.build(seriesSpectrum(-1.0f));
  for (std::int32_t t = 0; t < positive.tableCount; ++t)
    for (std::int32_t j = 0; j < positive.getTable(t).length; ++j)
      ASSERT_EQ(negative.getTable(t).samples[j], -positive.getTable(t).samples[j]) << t << " " << j;

  positive.build(seriesSpectrum(0.0f));
  for (std::int32_t t = 0; t < positive.tableCount; ++t)
    for (std::int32_t j = -kGuardSamples; j < positive.getTable(t).length + kGuardSamples; ++j)
      ASSERT_EQ(positive.getTable(t).samples[j], 0) << t << " " << j;
}

TEST(MipMapBank, GuardSamplesContinueTheTablePeriodically) {
  Spectrum spectrum = seriesSpectrum(1.0f);
  for (std::int32_t k = 0; k < 256; ++k)
    spectrum.phases[k] = 0.3f * static_cast<float>(k + 1);  // no zero crossings at 0
  WavetableBank bank(kMipMapSize, false);
  bank.build(spectrum);
  for (std::int32_t t : {0, 5, 8, 9}) {
    const Wavetable& table = bank.getTable(t);
    for (std::int32_t i = 0; i < kGuardSamples; ++i) {
      EXPECT_EQ(table.samples[table.length + i], table.samples[i % table.length]) << t << " " << i;
      // The guards wrap around the period on both sides. For the 2-sample table, samples[-1]
      // equals samples[1] and samples[-2] equals samples[0], as checked below.
      EXPECT_EQ(table.samples[-1 - i], table.samples[table.length - 1 - i % table.length]) << t << " " << i;
    }
  }
  const Wavetable& shortest = bank.getTable(9);
  EXPECT_NE(shortest.samples[0], shortest.samples[1]);
  EXPECT_EQ(shortest.samples[-1], shortest.samples[1]);
  EXPECT_EQ(shortest.samples[-2], shortest.samples[0]);
}

// Building the note bank only invalidates; a table is computed on its first
// read, once, and again only after the next build.
TEST(NoteBank, ComputesEachTableOnceOnFirstRead) {
  WavetableBank bank(kNoteBankSize, true);
  bank.build(seriesSpectrum(1.0f));
  EXPECT_EQ(bank.tablesComputed, 0);
  const Wavetable& table = bank.getTable(69);
  EXPECT_EQ(bank.tablesComputed, 1);
  // Note 69 gets a table whose period is 128 samples.
  EXPECT_EQ(table.period, 128);
  std::int32_t peak = 0;
  for (std::int32_t j = 0; j < table.length; ++j)
    peak = std::max(peak, std::abs(static_cast<std::int32_t>(table.samples[j])));
  EXPECT_GE(peak, 32766);

  bank.getTable(69);
  bank.getTable(70);
  // Reading note 69 a second time computes nothing, and the first read of note 70 brings the count
  // to 2.
  EXPECT_EQ(bank.tablesComputed, 2);
  bank.build(seriesSpectrum(1.0f));
  bank.getTable(69);
  bank.getTable(69);
  // Rebuilding invalidates note 69 again. Its next read recomputes it once, and the read after
  // that does not.
  EXPECT_EQ(bank.tablesComputed, 3);
}

}  // namespace
}  // namespace nightjar
