#include "dsp/fir_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <vector>

namespace nightjar {
namespace {

using Stereo = std::vector<float>[FirResampler2x::kChannels];

void interpolate(FirResampler2x& resampler, Stereo& input, Stereo& output) {
  const std::size_t frames = input[0].size();
  for (std::vector<float>& channel : output) channel.assign(2 * frames, 0.0f);
  const float* in[] = {input[0].data(), input[1].data()};
  float* out[] = {output[0].data(), output[1].data()};
  resampler.interpolateFir2x(in, out, static_cast<std::int32_t>(frames));
}

void decimate(FirResampler2x& resampler, Stereo& input, Stereo& output) {
  const std::size_t frames = input[0].size() / 2;
  for (std::vector<float>& channel : output) channel.assign(frames, 0.0f);
  const float* in[] = {input[0].data(), input[1].data()};
  float* out[] = {output[0].data(), output[1].data()};
  resampler.decimateFir2x(in, out, static_cast<std::int32_t>(frames));
}

// Amplitude of the component at `cycles` per sample over a whole number of
// its periods.
double toneAmplitude(const std::vector<float>& signal, std::size_t start, std::size_t length, double cycles) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < length; ++i)
    sum += static_cast<double>(signal[start + i]) *
           std::polar(1.0, -2.0 * std::numbers::pi * cycles * static_cast<double>(i));
  return 2.0 * std::abs(sum) / static_cast<double>(length);
}

// Interpolating an impulse from a fresh resampler gives the zero-stuffed
// convolution: the prototype times 2, a fixed 3 samples late, on both channels.
TEST(FirResampler2x, InterpolatedImpulseIsTheDoubledPrototypeFromSilence) {
  FirResampler2x resampler(64);
  Stereo input{std::vector<float>(32, 0.0f), std::vector<float>(32, 0.0f)}, output;
  input[0][0] = input[1][0] = 1.0f;
  interpolate(resampler, input, output);
  const float* prototype = resampler.prototypeTaps();
  for (int c = 0; c < 2; ++c) {
    for (std::size_t e = 0; e < output[c].size(); ++e) {
      const float expected = e >= 3 && e < 3 + 31 ? 2.0f * prototype[e - 3] : 0.0f;
      EXPECT_FLOAT_EQ(output[c][e], expected) << "channel " << c << " frame " << e;
    }
  }
}

TEST(FirResampler2x, ImpulseResponseDoesNotDependOnTheBlockSplit) {
  FirResampler2x whole(256), split(256);
  Stereo input{std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f)}, once, twice, second;
  input[0][100] = input[1][5] = 1.0f;
  decimate(whole, input, once);
  Stereo firstHalf{std::vector<float>(input[0].begin(), input[0].begin() + 128),
                   std::vector<float>(input[1].begin(), input[1].begin() + 128)};
  Stereo secondHalf{std::vector<float>(input[0].begin() + 128, input[0].end()),
                    std::vector<float>(input[1].begin() + 128, input[1].end())};
  decimate(split, firstHalf, twice);
  decimate(split, secondHalf, second);
  for (int c = 0; c < 2; ++c) {
    twice[c].insert(twice[c].end(), second[c].begin(), second[c].end());
    EXPECT_EQ(once[c], twice[c]) << c;
  }
}

// Up then down: a tone in the pass band comes back at its level, and the
// image of the interpolation and a stop-band tone in the decimation are
// attenuated by the design's stop band.
TEST(FirResampler2x, PassesThePassBandAndRejectsImagesAndAliases) {
  constexpr std::size_t kFrames = 4096;
  constexpr double kTone = 0.0625;  // cycles per sample at the base rate: 0.03125 at the doubled rate
  FirResampler2x up(kFrames), down(2 * kFrames);
  Stereo tone, doubled, back;
  for (std::vector<float>& channel : tone) {
    channel.resize(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
      channel[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * kTone * static_cast<double>(i)));
  }
  interpolate(up, tone, doubled);
  decimate(down, doubled, back);

  const double passed = toneAmplitude(back[0], 1024, 2048, kTone);
  const double image = toneAmplitude(doubled[0], 2048, 4096, 0.5 - kTone / 2.0);
  std::printf("round trip level %.3f dB, interpolation image %.1f dB\n", 20.0 * std::log10(passed),
              20.0 * std::log10(image));
  EXPECT_NEAR(20.0 * std::log10(passed), 0.0, 2.0 * 1.22);
  EXPECT_LT(20.0 * std::log10(image), -55.0);

  // A tone at 0.375 of the doubled rate lies in the stop band; decimated it would fold to 0.25.
  FirResampler2x decimator(2 * kFrames);
  Stereo high, folded;
  for (std::vector<float>& channel : high) {
    channel.resize(2 * kFrames);
    for (std::size_t i = 0; i < channel.size(); ++i)
      channel[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 0.375 * static_cast<double>(i)));
  }
  decimate(decimator, high, folded);
  const double alias = toneAmplitude(folded[1], 1024, 2048, 0.25);
  std::printf("decimation alias %.1f dB\n", 20.0 * std::log10(alias));
  EXPECT_LT(20.0 * std::log10(alias), -55.0);
}

}  // namespace
}  // namespace nightjar
