#include "modules/wavetable_oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/modules/effect_harness.h"
#include "tests/modules/oscillator_rig.h"

namespace nightjar {
namespace {

using testing::kBlock;
using testing::kRate;
using testing::OscillatorRig;
using testing::Signal;
using testing::Stereo;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Hann-windowed correlation with a complex tone over [start, start + length).
std::complex<double> tone(const Signal& signal, double frequency, std::size_t start, std::size_t length) {
  std::complex<double> sum = 0.0;
  double windowSum = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double window = 0.5 - 0.5 * std::cos(kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
    sum += window * static_cast<double>(signal[start + i]) *
           std::polar(1.0, -kTwoPi * frequency * static_cast<double>(start + i) / kRate);
    windowSum += window;
  }
  return sum * (2.0 / windowSum);
}

// The frequency of the tone near `guess`, from its phase advance over one second.
double measureFrequency(const Signal& signal, double guess, std::size_t start) {
  constexpr std::size_t kSecond = 44100;
  const double advance = std::arg(tone(signal, guess, start + kSecond, kSecond) / tone(signal, guess, start, kSecond));
  return guess + advance / kTwoPi;
}

// Power spectrum of `size` frames under a 4-term Blackman-Harris window,
// whose side lobes stay 92 dB down, by the harness's reference FFT.
std::vector<double> blackmanHarrisPower(const Signal& signal, std::size_t start, std::size_t size) {
  std::vector<std::complex<double>> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double x = kTwoPi * static_cast<double>(i) / static_cast<double>(size);
    const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    data[i] = window * static_cast<double>(signal[start + i]);
  }
  testing::fft(data);
  std::vector<double> power(size / 2);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(data[k]);
  return power;
}

TEST(WavetableOscillator, SawtoothSoundsAtItsPitchWithoutAliasing) {
  struct Case {
    float note;
    double hz;
  };
  // Notes beyond 0..127 are held at the limits.
  const Case cases[] = {{69.0f, 440.0}, {45.0f, 110.0}, {200.0f, 12543.853951415975}, {-50.0f, 8.175798915643707}};
  for (const Case& c : cases) {
    OscillatorRig rig;
    rig.setSawtooth();
    rig.setPitch(c.note);
    rig.start();
    const Stereo out = rig.play(*rig.first, 44100 * 5 / 2);
    EXPECT_NEAR(measureFrequency(out.left, c.hz, 4096), c.hz, 0.01) << c.note;
    EXPECT_EQ(out.left, out.right);
    if (c.note != 69.0f) continue;

    constexpr std::size_t kSize = 16384;
    const std::vector<double> power = blackmanHarrisPower(out.left, 8192, kSize);
    const double binHz = kRate / static_cast<double>(kSize);
    const auto bandPower = [&](double centreHz, double halfWidthHz) {
      double sum = 0.0;
      for (std::size_t k = 0; k < power.size(); ++k)
        if (std::abs(static_cast<double>(k) * binHz - centreHz) <= halfWidthHz) sum += power[k];
      return sum;
    };
    const double fundamental = bandPower(440.0, 12.0);
    double worst = 0.0, worstHz = 0.0;
    for (std::size_t k = 4; k * binHz < 18000.0; ++k) {
      const double hz = static_cast<double>(k) * binHz;
      if (std::abs(hz - 440.0 * std::round(hz / 440.0)) < 30.0) continue;
      double sum = 0.0;
      for (std::size_t j = k - 4; j <= k + 4; ++j) sum += power[j];
      if (sum > worst) worst = sum, worstHz = hz;
    }
    EXPECT_LT(10.0 * std::log10(worst / fundamental), -70.0) << "at " << worstHz << " Hz";
  }
}

// Tables are computed when their inputs change, never per block: the mip-map
// bank once per rebuild, a note table once, on its first read.
TEST(WavetableOscillator, TablesAreComputedOnlyAfterAChange) {
  OscillatorRig rig;
  rig.setSawtooth();
  rig.start();
  EXPECT_EQ(rig.first->mipBank->tablesComputed, 10);
  rig.play(*rig.first, 50 * kBlock);
  rig.play(*rig.second, 50 * kBlock);
  EXPECT_EQ(rig.first->mipBank->tablesComputed, 10);

  rig.set(19, -6.0f);  // the program changes while the song plays
  rig.play(*rig.second, kBlock);
  EXPECT_EQ(rig.first->mipBank->tablesComputed, 20);
  rig.play(*rig.first, 50 * kBlock);
  EXPECT_EQ(rig.first->mipBank->tablesComputed, 20);

  rig.set(6, 1.0f);  // switch to the note bank
  rig.play(*rig.first, kBlock);
  EXPECT_EQ(rig.first->mipBank->tablesComputed, 30);
  EXPECT_EQ(rig.first->noteBank->tablesComputed, 1);
  rig.play(*rig.first, 50 * kBlock);
  rig.play(*rig.second, 50 * kBlock);
  EXPECT_EQ(rig.first->noteBank->tablesComputed, 1);
}

TEST(WavetableOscillator, OtherVoicesShareVoiceZerosTablesAndIgnoreTheirSettings) {
  OscillatorRig rig;
  rig.setSawtooth();
  // Only voice 1 gets a single-harmonic program and a note-bank shape: ignored.
  rig.second->setParameter(17, 4.0f);
  rig.second->setParameter(8, 3.0f);
  EXPECT_FALSE(rig.second->tablesDirty);
  EXPECT_EQ(rig.second->mipBank, rig.first->mipBank);
  EXPECT_EQ(rig.second->noteBank, rig.first->noteBank);
  rig.start();
  EXPECT_EQ(rig.play(*rig.second, 8 * kBlock).left, rig.play(*rig.first, 8 * kBlock).left);

  // Parameters 1..7 are each voice's own: an octave up on voice 1 only.
  rig.second->setParameter(1, 12.0f);
  const Stereo out = rig.play(*rig.second, 44100 * 5 / 2);
  EXPECT_NEAR(measureFrequency(out.left, 880.0, 4096), 880.0, 0.01);
}

TEST(WavetableOscillator, UnisonLayoutsPlaceDetunedOscillatorsOnTheirChannels) {
  constexpr float kDetune = 5.0f, kSpread = 20.0f;
  struct Case {
    std::int32_t unison;
    std::vector<double> left, right;  // Hz of the oscillators on each channel
  };
  const Case cases[] = {
      {0, {440}, {440}}, {1, {435, 445}, {435, 445}}, {2, {415, 425, 455, 465}, {415, 425, 455, 465}},
      {3, {435}, {445}}, {4, {415, 425}, {455, 465}}, {5, {}, {}},
      {-1, {}, {}},
  };
  const double candidates[] = {415, 425, 435, 440, 445, 455, 465};
  for (const Case& c : cases) {
    OscillatorRig rig;
    rig.setSawtooth();
    rig.set(4, kDetune);
    rig.set(5, kSpread);
    rig.set(3, static_cast<float>(c.unison));
    rig.start();
    const Stereo out = rig.play(*rig.first, 44100 + 4096);
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<double>& expected = channel == 0 ? c.left : c.right;
      for (double hz : candidates) {
        const bool present = std::find(expected.begin(), expected.end(), hz) != expected.end();
        const double amplitude = std::abs(tone(out[channel], hz, 4096, 44100));
        if (present) {
          EXPECT_GT(amplitude, 0.2) << "unison " << c.unison << " channel " << channel << " " << hz << " Hz";
        } else {
          EXPECT_LT(amplitude, 0.002) << "unison " << c.unison << " channel " << channel << " " << hz << " Hz";
        }
      }
    }
  }
}

TEST(WavetableOscillator, BlockSizeDoesNotChangeTheSound) {
  const auto render = [](std::int32_t block) {
    OscillatorRig rig;
    rig.setSawtooth();
    rig.set(3, 4.0f);
    rig.set(4, 2.5f);
    rig.set(5, 6.0f);
    rig.start();
    return rig.play(*rig.first, 64 * kBlock, block);
  };
  const Stereo whole = render(kBlock);
  const Stereo split = render(64);
  EXPECT_EQ(whole.left, split.left);
  EXPECT_EQ(whole.right, split.right);
}

// A single-harmonic spectrum spread into single bins: the note table is a pure
// sine, so half a period apart reads as the same tone in opposite phase.
TEST(WavetableOscillator, NoteBankStereoPlaysHalfAPeriodApart) {
  for (int stereo : {0, 1}) {
    OscillatorRig rig;
    rig.set(17, 4.0f);  // harmonic 1 at 0 dB
    rig.set(8, 3.0f);
    rig.set(6, 1.0f);
    rig.set(7, static_cast<float>(stereo));
    rig.start();
    const Stereo out = rig.play(*rig.first, 44100 + 4096);
    const std::complex<double> left = tone(out.left, 440.0, 4096, 44100);
    const std::complex<double> right = tone(out.right, 440.0, 4096, 44100);
    EXPECT_GT(std::abs(left), 0.5);
    if (stereo == 0) {
      EXPECT_EQ(out.left, out.right);
    } else {
      EXPECT_NEAR(std::abs(right / left + 1.0), 0.0, 1e-3);
    }
  }
}

// Peak second difference over [from, to): a click shows up as a spike far
// above that of the smooth tone.
double roughness(const Signal& signal, std::size_t from, std::size_t to) {
  double largest = 0.0;
  for (std::size_t i = from; i < to; ++i)
    largest = std::max(largest, std::abs(static_cast<double>(signal[i + 1]) - 2.0 * signal[i] + signal[i - 1]));
  return largest;
}

// Notes 64 and 65 lie on either side of a table-period boundary, so their
// narrow-band note tables differ; a glide from one into the other within a
// block blends the two renderings without a click.
TEST(WavetableOscillator, GlideIntoTheNextNotesTableCrossfades) {
  OscillatorRig rig;
  rig.set(17, 4.0f);
  rig.set(8, 0.0f);  // gaussian bands
  rig.set(9, 2.0f);  // a few bins wide
  rig.set(6, 1.0f);
  rig.setPitch(64.5f);
  rig.start();
  constexpr std::size_t kBefore = 40 * kBlock;
  Signal out = rig.play(*rig.first, kBefore).left;
  EXPECT_EQ(rig.first->noteBank->tablesComputed, 1);
  rig.setPitch(64.5f, 65.5f);
  const Signal glide = rig.play(*rig.first, kBlock).left;
  EXPECT_EQ(rig.first->noteBank->tablesComputed, 2);
  rig.setPitch(65.5f);
  const Signal after = rig.play(*rig.first, 40 * kBlock).left;
  out.insert(out.end(), glide.begin(), glide.end());
  out.insert(out.end(), after.begin(), after.end());

  const double steady =
      std::max(roughness(out, 2 * kBlock, kBefore - kBlock), roughness(out, out.size() - 30 * kBlock, out.size() - 1));
  EXPECT_LT(roughness(out, kBefore - kBlock, kBefore + 3 * kBlock), 1.5 * steady);
  EXPECT_EQ(rig.first->noteBank->tablesComputed, 2);
}

}  // namespace
}  // namespace nightjar
