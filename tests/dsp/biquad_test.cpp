#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nightjar {
namespace {

constexpr std::int32_t kFrames = 256;

// A normalised digital peaking section: 12 dB at `frequency`, Q 4.
BiquadSection peak(double frequency) {
  BiquadSection section;
  peakingSection(section, frequency, 12.0, 4.0);
  const double scale = section.a0;
  section.b0 /= scale, section.b1 /= scale, section.b2 /= scale;
  section.a1 /= scale, section.a2 /= scale, section.a0 = 1.0;
  return section;
}

void expectCoefficientsNear(const BiquadSection& actual, const BiquadSection& expected, double tolerance) {
  EXPECT_NEAR(actual.b0, expected.b0, tolerance);
  EXPECT_NEAR(actual.b1, expected.b1, tolerance);
  EXPECT_NEAR(actual.b2, expected.b2, tolerance);
  EXPECT_NEAR(actual.a1, expected.a1, tolerance);
  EXPECT_NEAR(actual.a2, expected.a2, tolerance);
}

TEST(BiquadChain, GlideArrivesAfterOneBlockAndEqualSectionsStayPut) {
  BiquadChain chain;
  chain.sectionCount = 1;
  copyBiquadCoefficients(chain.current[0], peak(0.01));
  copyBiquadCoefficients(chain.target[0], peak(0.1));
  std::vector<float> signal(kFrames, 0.5f);
  processBiquadChain(chain, signal.data(), signal.data(), kFrames);
  expectCoefficientsNear(chain.current[0], chain.target[0], 1e-12);

  copyBiquadCoefficients(chain.target[0], chain.current[0]);
  const BiquadSection before = chain.current[0];
  processBiquadChain(chain, signal.data(), signal.data(), kFrames);
  EXPECT_EQ(chain.current[0].b0, before.b0);
  EXPECT_EQ(chain.current[0].b1, before.b1);
  EXPECT_EQ(chain.current[0].a1, before.a1);
  EXPECT_EQ(chain.current[0].a2, before.a2);
}

TEST(BiquadChain, InPlaceProcessingMatchesSeparateBuffers) {
  BiquadChain separate, inPlace;
  for (BiquadChain* chain : {&separate, &inPlace}) {
    chain->sectionCount = 3;
    for (int i = 0; i < 3; ++i) {
      copyBiquadCoefficients(chain->current[i], peak(0.02 * (i + 1)));
      copyBiquadCoefficients(chain->target[i], peak(0.03 * (i + 1)));
    }
  }
  std::vector<float> input(kFrames), output(kFrames);
  for (std::int32_t i = 0; i < kFrames; ++i) input[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
  processBiquadChain(separate, input.data(), output.data(), kFrames);
  processBiquadChain(inPlace, input.data(), input.data(), kFrames);
  EXPECT_EQ(input, output);
}

TEST(BiquadChain, NoSectionsLeaveTheOutputUntouched) {
  BiquadChain chain;
  const std::vector<float> input(kFrames, 1.0f);
  std::vector<float> output(kFrames, -3.0f);
  processBiquadChain(chain, input.data(), output.data(), kFrames);
  EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float s) { return s == -3.0f; }));
}

TEST(BiquadChain, ClearingSilencesARingingFilterAtOnce) {
  BiquadChain chain;
  chain.sectionCount = 1;
  copyBiquadCoefficients(chain.current[0], peak(0.05));
  copyBiquadCoefficients(chain.target[0], peak(0.05));
  std::vector<float> signal(kFrames, 0.0f);
  signal[0] = 1.0f;
  processBiquadChain(chain, signal.data(), signal.data(), kFrames);
  ASSERT_NE(signal.back(), 0.0f);
  clearBiquadChain(chain);
  std::fill(signal.begin(), signal.end(), 0.0f);
  processBiquadChain(chain, signal.data(), signal.data(), kFrames);
  EXPECT_TRUE(std::all_of(signal.begin(), signal.end(), [](float s) { return s == 0.0f; }));
}

}  // namespace
}  // namespace nightjar
