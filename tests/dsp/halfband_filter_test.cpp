// Half-band filter: the design, and image and alias rejection measured with sines.
#include "dsp/halfband_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "framework/block_resampling.h"

namespace nightjar {
namespace {

// Amplitude of the component that completes exactly `cycles` periods in the
// samples: with whole periods a plain DFT bin has no leakage to hide an image.
double amplitudeAt(const std::vector<float>& samples, std::int32_t cycles) {
  std::complex<double> sum = 0.0;
  const double count = static_cast<double>(samples.size());
  for (std::size_t n = 0; n < samples.size(); ++n)
    sum += static_cast<double>(samples[n]) *
           std::polar(1.0, -2.0 * std::numbers::pi * cycles * static_cast<double>(n) / count);
  return 2.0 * std::abs(sum) / count;
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

constexpr std::int32_t kBlockFrames = 250;
constexpr std::int32_t kWarmUpBlocks = 8;
constexpr std::int32_t kMeasuredBlocks = 8;
constexpr std::int32_t kMeasuredFrames = kBlockFrames * kMeasuredBlocks;  // at the base rate

// Runs one channel of `frequency` cycles per sample (at the input's rate)
// and one silent channel through the filter in blocks, and returns what the
// measured blocks put out on both channels.
struct ChannelOutputs {
  std::vector<float> tone, silent;
};

ChannelOutputs upsampleTone(double frequency) {
  HalfbandFilter filter;
  SignalBlock input(2, kBlockFrames);
  SignalBlock output(2, 2 * kBlockFrames);
  ChannelOutputs run;
  std::int64_t n = 0;
  for (std::int32_t block = 0; block < kWarmUpBlocks + kMeasuredBlocks; ++block) {
    input.clear();
    for (std::int32_t i = 0; i < kBlockFrames; ++i, ++n)
      input.channel(0)[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n)));
    upsample2x(filter, input, output, kBlockFrames);
    if (block < kWarmUpBlocks) continue;
    run.tone.insert(run.tone.end(), output.channel(0), output.channel(0) + 2 * kBlockFrames);
    run.silent.insert(run.silent.end(), output.channel(1), output.channel(1) + 2 * kBlockFrames);
  }
  return run;
}

ChannelOutputs downsampleTone(double frequency) {
  HalfbandFilter filter;
  SignalBlock input(2, 2 * kBlockFrames);
  SignalBlock output(2, kBlockFrames);
  ChannelOutputs run;
  std::int64_t n = 0;
  for (std::int32_t block = 0; block < kWarmUpBlocks + kMeasuredBlocks; ++block) {
    for (std::int32_t i = 0; i < 2 * kBlockFrames; ++i, ++n)
      input.channel(0)[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n)));
    downsample2x(filter, input, output, kBlockFrames);
    if (block < kWarmUpBlocks) continue;
    run.tone.insert(run.tone.end(), output.channel(0), output.channel(0) + kBlockFrames);
    run.silent.insert(run.silent.end(), output.channel(1), output.channel(1) + kBlockFrames);
  }
  return run;
}

TEST(HalfbandFilter, DesignIsOrder13WithTheKnownCoefficients) {
  const double expected[] = {0.045362, 0.168087, 0.337150, 0.522378, 0.708064, 0.897446};
  const HalfbandDesign design = designHalfband(80.0, 0.08);
  EXPECT_EQ(design.order, 13);
  ASSERT_EQ(design.sectionCount, 6);
  const HalfbandFilter filter;
  ASSERT_EQ(filter.sectionCount(), 6);
  for (std::int32_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(design.coefficients[i], expected[i], 1e-6) << i;
    EXPECT_NEAR(filter.coefficient(i), expected[i], 1e-6) << i;
  }
}

TEST(HalfbandFilter, UpsamplingKeepsATonePassedAndItsImageBelow79Decibels) {
  // 0.3 of the base rate is 600 whole periods in the measured frames; its
  // image sits at 0.7 of the base rate, 1400 periods on the doubled rate.
  const ChannelOutputs run = upsampleTone(0.3);
  const double tone = amplitudeAt(run.tone, 600);
  const double image = amplitudeAt(run.tone, 1400);
  std::printf("upsample2x: tone %.6f, image %.2f dB below it\n", tone, -decibels(image / tone));
  EXPECT_NEAR(tone, 1.0, 1e-3);
  EXPECT_LT(decibels(image / tone), -79.0);
  // The second channel has its own state and stays at the denormal guard's level.
  for (float sample : run.silent) ASSERT_LT(std::abs(sample), 1e-18f);
}

TEST(HalfbandFilter, DownsamplingRejectsTheUpperHalfBand) {
  const ChannelOutputs stop = downsampleTone(0.35);  // 0.7 of the base rate, aliasing to 0.3
  const ChannelOutputs pass = downsampleTone(0.15);  // 0.3 of the base rate
  const double alias = amplitudeAt(stop.tone, 600);
  const double passed = amplitudeAt(pass.tone, 600);
  std::printf("downsample2x: 0.3 passes at %.6f, 0.7 attenuated by %.2f dB\n", passed, -decibels(alias));
  EXPECT_NEAR(passed, 1.0, 1e-3);
  EXPECT_LT(decibels(alias), -79.0);
  for (float sample : stop.silent) ASSERT_EQ(sample, 0.0f);
}

TEST(HalfbandFilter, ConstantSettlesOnBothPhasesAndResetSilences) {
  HalfbandFilter filter;
  float constant[kBlockFrames];
  float doubled[2 * kBlockFrames];
  float halved[kBlockFrames];
  for (float& sample : constant) sample = 0.5f;
  for (std::int32_t block = 0; block < 4; ++block) filter.upsample2x(0, constant, doubled, kBlockFrames);
  EXPECT_NEAR(doubled[2 * kBlockFrames - 2], 0.5f, 1e-6f);
  EXPECT_NEAR(doubled[2 * kBlockFrames - 1], 0.5f, 1e-6f);

  HalfbandFilter down;
  for (std::int32_t block = 0; block < 4; ++block) down.downsample2x(0, doubled, halved, kBlockFrames);
  EXPECT_NEAR(halved[kBlockFrames - 1], 0.5f, 1e-6f);

  down.reset();
  const float silence[2 * kBlockFrames] = {};
  down.downsample2x(0, silence, halved, kBlockFrames);
  for (float sample : halved) ASSERT_EQ(sample, 0.0f);
}

}  // namespace
}  // namespace nightjar
