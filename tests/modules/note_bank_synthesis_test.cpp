#include "modules/note_bank_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "modules/wavetable_bank.h"

namespace nightjar {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

Spectrum sawtooth(std::int32_t harmonics) {
  Spectrum spectrum;
  spectrum.init(256);
  for (std::int32_t k = 0; k < harmonics; ++k) spectrum.amplitudes[k] = 1.0f / static_cast<float>(k + 1);
  return spectrum;
}

// The bin `bin` of a table, by direct correlation: amplitude, and phase phi
// such that the component reads a sin(2 pi j bin / n - phi).
std::complex<double> tableBin(const Wavetable& table, std::int32_t bin) {
  std::complex<double> sum = 0.0;
  for (std::int32_t j = 0; j < table.length; ++j) {
    const double angle =
        kTwoPi * static_cast<double>((static_cast<std::int64_t>(j) * bin) % table.length) / table.length;
    sum += static_cast<double>(table.samples[j]) * std::polar(1.0, -angle);
  }
  // a sin(x - phi) correlates to (a / 2) e^(-i (phi + pi / 2)) per sample.
  return sum * (2.0 / table.length) * std::polar(1.0, std::numbers::pi / 2);
}

TEST(NoteTableLayout, PeriodsCyclesAndPhaseTables) {
  struct Case {
    std::int32_t note, period, cycles, phaseTable;
  };
  const Case cases[] = {
      {69, 128, 512, 3},                      // 440 Hz: 88200 / 440 = 200.45
      {40, 1024, 64, 0},                      // 82.4 Hz: below 88200 / 1024, held at 1024 samples
      {0, 1024, 64, 0},   {41, 512, 128, 1},  // 87.3 Hz
      {127, 4, 16384, 8},                     // 12.5 kHz
  };
  for (const Case& c : cases) {
    const NoteTableLayout layout = noteTableLayout(c.note);
    EXPECT_EQ(layout.period, c.period) << c.note;
    EXPECT_EQ(layout.cycles, c.cycles) << c.note;
    EXPECT_EQ(layout.phaseTable, c.phaseTable) << c.note;
  }
}

TEST(PhaseTables, EveryTableRepeatsTheHarmonicPhasesOfTheFirst) {
  buildPhaseTables();
  const float* first = phaseTable(0);
  for (std::int32_t t = 0; t < kPhaseTableCount; ++t) {
    const float* table = phaseTable(t);
    for (std::int32_t j = 0; j < kNoteTableLength; ++j) {
      ASSERT_GE(table[j], 0.0f);
      ASSERT_LE(table[j], 6.2831855f);
    }
    for (std::int32_t h = 1; 64 * h * (1 << t) <= kNoteTableLength; ++h)
      EXPECT_EQ(table[64 * h * (1 << t) - 1], first[64 * h - 1]) << t << " " << h;
  }
  EXPECT_NE(phaseTable(1)[0], first[0]);
  EXPECT_NE(phaseTable(1)[0], phaseTable(2)[0]);
}

// With single-bin profiles, no detuning and no stretch, harmonic h lands on
// profile index h g - 1 (bin h g), and only harmonics up to e / 2 fit.
TEST(HarmonicSpreader, SingleBinsSitOnTheHarmonicsOfNote69) {
  HarmonicSpreader spreader;
  spreader.setParameter(8, 3.0f);
  const Spectrum source = sawtooth(256);
  spreader.spread(source, 128, 512, noteFrequency(69), 69);
  std::int32_t occupied = 0;
  for (std::int32_t i = 0; i < kProfileLength; ++i) {
    if (spreader.profile.amplitudes[i] == 0.0f) continue;
    ++occupied;
    ASSERT_EQ((i + 1) % 512, 0) << i;
    EXPECT_FLOAT_EQ(spreader.profile.amplitudes[i], 512.0f / static_cast<float>(i + 1)) << i;
  }
  EXPECT_EQ(occupied, 64);
  EXPECT_FLOAT_EQ(spreader.profile.amplitudes[511], 1.0f);
}

// The table of note 69 measured by correlation: harmonic h of the sawtooth
// at bin 512 h with amplitude 1/h and the phase of phase table 3 at that bin.
TEST(HarmonicSpreader, NoteTableHoldsTheSpectrumAtItsPhases) {
  WavetableBank bank(kNoteBankSize, true);
  bank.spreader()->setParameter(8, 3.0f);
  bank.build(sawtooth(256));
  const Wavetable& table = bank.getTable(69);
  EXPECT_EQ(table.period, 128);
  EXPECT_EQ(table.cycles, 512);
  const double fundamental = std::abs(tableBin(table, 512));
  EXPECT_GT(fundamental, 10000.0);
  for (std::int32_t h : {1, 2, 3, 10, 63}) {
    const std::complex<double> bin = tableBin(table, 512 * h);
    EXPECT_NEAR(std::abs(bin) / fundamental, 1.0 / h, 2e-4) << h;
    const double expectedPhase = phaseTable(3)[512 * h - 1];
    EXPECT_NEAR(std::remainder(-std::arg(bin) - expectedPhase, kTwoPi), 0.0, 2e-3) << h;
  }
  for (std::int32_t bin : {256, 513, 1000, 32767}) EXPECT_LT(std::abs(tableBin(table, bin)), 1.5) << bin;
  // The loop is a plain periodic waveform of 512 periods.
  for (std::int32_t j = 0; j < 4096; ++j) ASSERT_NEAR(table.samples[j], table.samples[j + 128 * 37], 1) << j;
}

TEST(HarmonicSpreader, ProfileShapesDistributeTheAmplitude) {
  struct Case {
    std::int32_t shape;
    double area;         // sum over the band, in units of the amplitude
    double atCentre;     // profile at the centre bin
    std::int32_t width;  // bins touched
  };
  // Harmonic 1 of note 48 (period 512, 128 bins per harmonic), centre 127,
  // bandwidth b = 8 + 0.5 bins with the scale below. The gaussian has unit
  // area per bandwidth and reaches 3 b either side; the rectangle spreads
  // over 127 +- b, bins 118..136; the ring sums to the amplitude and is 0 at
  // its centre.
  const Case cases[] = {
      {0, std::sqrt(kTwoPi), 1.0 / 8.5, 53},
      {1, 19.0 / 18.0, 1.0 / 18.0, 19},
      {2, 1.0, 0.0, 52},
      {3, 1.0, 1.0, 1},
  };
  for (const Case& c : cases) {
    HarmonicSpreader spreader;
    spreader.setParameter(8, static_cast<float>(c.shape));
    spreader.setParameter(9, 8.0f * noteFrequency(48) / 128.0f);
    spreader.setParameter(11, 1.0f);  // base 2, so the note factor is 1 at note 48
    spreader.setParameter(10, 1.0f);
    spreader.spread(sawtooth(1), 1, 128, noteFrequency(48), 48);
    const auto& profile = spreader.profile.amplitudes;
    double area = 0.0;
    std::int32_t touched = 0;
    for (float amplitude : profile) {
      area += amplitude;
      touched += amplitude != 0.0f ? 1 : 0;
    }
    EXPECT_NEAR(area, c.area, 0.005 * c.area) << c.shape;
    EXPECT_NEAR(profile[127], c.atCentre, 1e-5) << c.shape;
    EXPECT_EQ(touched, c.width) << c.shape;
  }
}

TEST(HarmonicSpreader, BandsReachingPastEitherEndAreCutAndUnknownShapesAddNothing) {
  HarmonicSpreader spreader;
  spreader.setParameter(9, 20000.0f);  // bands far wider than the profile
  spreader.setParameter(10, 1.0f);
  const Spectrum source = sawtooth(256);
  for (std::int32_t shape : {0, 1, 2, 3}) {
    spreader.setParameter(8, static_cast<float>(shape));
    spreader.spread(source, 1024, 64, noteFrequency(10), 10);
    for (float amplitude : spreader.profile.amplitudes) ASSERT_TRUE(std::isfinite(amplitude)) << shape;
  }
  for (std::int32_t shape : {-1, 4, 100}) {
    spreader.setParameter(8, static_cast<float>(shape));
    spreader.spread(source, 256, 512, noteFrequency(69), 69);
    for (float amplitude : spreader.profile.amplitudes) ASSERT_EQ(amplitude, 0.0f) << shape;
  }
}

// The detuning draws one deviate per sounding harmonic: silent and negative
// harmonics draw nothing, so they leave the others' centres where they were.
TEST(HarmonicSpreader, SkippedHarmonicsDrawNoDetuning) {
  const auto centreOfHarmonic3 = [](float secondAmplitude) {
    HarmonicSpreader spreader;
    spreader.setParameter(8, 3.0f);
    spreader.setParameter(13, 0.01f);
    spreader.setParameter(15, 7.0f);
    Spectrum source;
    source.init(256);
    source.amplitudes[0] = 1.0f;
    source.amplitudes[1] = secondAmplitude;
    source.amplitudes[2] = 0.25f;
    spreader.spread(source, 128, 512, noteFrequency(69), 69);
    for (std::int32_t i = 0; i < kProfileLength; ++i)
      if (spreader.profile.amplitudes[i] == 0.25f) return i;
    return -1;
  };
  const std::int32_t withSilentSecond = centreOfHarmonic3(0.0f);
  EXPECT_NE(withSilentSecond, 3 * 512 - 1);
  EXPECT_EQ(centreOfHarmonic3(-0.5f), withSilentSecond);
  EXPECT_NE(centreOfHarmonic3(0.5f), withSilentSecond);
}

}  // namespace
}  // namespace nightjar
