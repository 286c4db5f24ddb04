/*
 * Tests the biquad chain processor against a double-precision reference of the same transposed
 * recurrence, in which each section's b and a coefficients glide linearly from current to target
 * over one block while a0 scales the output and stays put. Each test fills sectionCount, current
 * and target by hand. It keeps a copy of the chain from before processing, since every call moves
 * current toward target and updates the state. Outputs are compared exactly, per channel: for
 * whole blocks, for stretches with their own targets, in place and with separate buffers, and
 * after clearing.
 */
#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace nightjar {
namespace {

// The block length. The reference divides each coefficient's distance by it, so a glide begun with
// a block ends with it.
constexpr std::int32_t kFrames = 256;

// A normalised digital peaking section: 12 dB at `frequency`, Q 4.
BiquadSection peak(double frequency) {
  BiquadSection section;
  peakingSection(section, prewarpFactor(frequency), peakLevel(12.0), 4.0);
  // a0 is read once before any division, so all five coefficients are divided by the same value.
  // It is then set to 1, leaving a unit output gain as referenceChain reads a0.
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

// Runs the same signal through both channels, in place.
void processBoth(BiquadChain& chain, std::vector<float>& signal) {
  // The right channel starts as a copy and each buffer is both input and output, so the call runs
  // in place and identical channels must come out identical.
  std::vector<float> right = signal;
  float* const channels[] = {signal.data(), right.data()};
  processBiquadChain(chain, channels, channels, static_cast<std::int32_t>(signal.size()));
  ASSERT_EQ(signal, right);
}

// The textbook chain, one channel at a time: each section runs over the whole
// block in double precision and hands a float buffer to the next.
std::vector<float> referenceChain(const BiquadSection* current, const BiquadSection* target, std::int32_t count,
                                  std::vector<float> signal) {
  const double length = static_cast<double>(signal.size());
  for (std::int32_t i = 0; i < count; ++i) {
    BiquadSection c = current[i];
    const BiquadSection& t = target[i];
    // Each step is the whole distance over the block: with 256 samples and b0 going from 0.2 to
    // 0.456, each step is 0.001. The step is added after each sample, so the first sample uses
    // current, and the coefficients reach target, up to rounding, only once the block is done.
    const double steps[] = {(t.b0 - c.b0) / length, (t.b1 - c.b1) / length, (t.b2 - c.b2) / length,
                            (t.a1 - c.a1) / length, (t.a2 - c.a2) / length};
    double s1 = 0.0, s2 = 0.0;
    for (float& sample : signal) {
      const double x = sample;
      // The output comes from the input and the first state, then both states update from x and y;
      // a0 scales y before y is fed back through a1 and a2.
      const double y = c.a0 * (c.b0 * x + s1);
      s1 = (c.b1 * x - c.a1 * y) + s2;
      s2 = c.b2 * x - c.a2 * y;
      sample = static_cast<float>(y);
      c.b0 += steps[0], c.b1 += steps[1], c.b2 += steps[2], c.a1 += steps[3], c.a2 += steps[4];
    }
  }
  return signal;
}

TEST(BiquadChain, GlideArrivesAfterOneBlockAndEqualSectionsStayPut) {
  BiquadChain chain;
  chain.sectionCount = 1;
  copyBiquadCoefficients(chain.current[0], peak(0.01));
  copyBiquadCoefficients(chain.target[0], peak(0.1));
  std::vector<float> signal(kFrames, 0.5f);
  processBoth(chain, signal);
  expectCoefficientsNear(chain.current[0], chain.target[0], 1e-12);

  copyBiquadCoefficients(chain.target[0], chain.current[0]);
  const BiquadSection before = chain.current[0];
  processBoth(chain, signal);
  EXPECT_EQ(chain.current[0].b0, before.b0);
  EXPECT_EQ(chain.current[0].b1, before.b1);
  EXPECT_EQ(chain.current[0].a1, before.a1);
  EXPECT_EQ(chain.current[0].a2, before.a2);
}

// Both channels at once, sample by sample through the sections, must give
// the reference's bits on each channel, and each channel only its own.
TEST(BiquadChain, EachChannelMatchesTheSectionBySectionReferenceExactly) {
  BiquadChain chain;
  chain.sectionCount = 3;
  for (int i = 0; i < 3; ++i) {
    copyBiquadCoefficients(chain.current[i], peak(0.02 * (i + 1)));
    copyBiquadCoefficients(chain.target[i], peak(0.03 * (i + 1)));
  }
  chain.current[1].a0 = 0.7;  // an output gain other than 1, which never glides
  // Processing changes current and the state, so the reference gets this copy of the chain as it
  // stood before the call.
  const BiquadChain untouched = chain;
  std::vector<float> left(kFrames), right(kFrames, 0.0f);
  for (std::int32_t i = 0; i < kFrames; ++i) left[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
  // A sine on the left and one impulse at frame 3 on the right, so anything one channel takes from
  // the other shows as a mismatch.
  right[3] = 1.0f;
  const std::vector<float> expectedLeft = referenceChain(untouched.current, untouched.target, 3, left);
  const std::vector<float> expectedRight = referenceChain(untouched.current, untouched.target, 3, right);

  std::vector<float> leftOut(kFrames), rightOut(kFrames);
  const float* const inputs[] = {left.data(), right.data()};
  float* const outputs[] = {leftOut.data(), rightOut.data()};
  processBiquadChain(chain, inputs, outputs, kFrames);
  EXPECT_EQ(leftOut, expectedLeft);
  EXPECT_EQ(rightOut, expectedRight);
}

// Without a glide the chain skips the zero steps after the first: the bits
// must stay those of stepping by zero every sample, which turns a -0
// coefficient into +0 after the first sample.
TEST(BiquadChain, AChainWithoutAGlideMatchesTheReferenceBitForBit) {
  BiquadChain chain;
  chain.sectionCount = 2;
  copyBiquadCoefficients(chain.current[0], peak(0.02));
  // Silent but for the signs of its zeros, which reach the output.
  chain.current[1].b0 = chain.current[1].b1 = chain.current[1].b2 = -0.0;
  chain.current[1].a0 = 1.0;
  // Targets equal currents, so each reference step for section 1 is (-0 - -0) / 256 = +0, and
  // adding it turns the -0 b coefficients into +0 after the first sample.
  for (int i = 0; i < 2; ++i) copyBiquadCoefficients(chain.target[i], chain.current[i]);
  const BiquadChain untouched = chain;
  std::vector<float> left(kFrames, 1.0f), right(kFrames);
  for (std::int32_t i = 0; i < kFrames; ++i)
    right[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
  // Bit patterns are compared because == on floats counts -0 and +0 as equal and would hide the
  // sign under test.
  const auto bits = [](const std::vector<float>& samples) {
    std::vector<std::uint32_t> result;
    for (float sample : samples) result.push_back(std::bit_cast<std::uint32_t>(sample));
    return result;
  };
  const std::vector<float> expectedLeft = referenceChain(untouched.current, untouched.target, 2, left);
  const std::vector<float> expectedRight = referenceChain(untouched.current, untouched.target, 2, right);
  float* const channels[] = {left.data(), right.data()};
  processBiquadChain(chain, channels, channels, kFrames);
  EXPECT_EQ(bits(left), bits(expectedLeft));
  EXPECT_EQ(bits(right), bits(expectedRight));
}

// A modulated filter hands the chain a block's designs at once; it must do
// exactly what one call per stretch does, a stretch without a glide included.
TEST(BiquadChain, StretchesMatchOneCallPerStretch) {
  // Three stretches of six frames, each with its own set of targets. targets[0] equals the current
  // sections, so the first stretch does not glide.
  constexpr std::int32_t kStretchFrames = 6;
  BiquadSectionSet targets[3];
  for (int i = 0; i < 2; ++i) {
    copyBiquadCoefficients(targets[0][i], peak(0.02 * (i + 1)));  // the current sections: no glide
    copyBiquadCoefficients(targets[1][i], peak(0.05 * (i + 1)));
    copyBiquadCoefficients(targets[2][i], peak(0.03 * (i + 1)));
  }
  BiquadChain together, apart;
  for (BiquadChain* chain : {&together, &apart}) {
    chain->sectionCount = 2;
    for (int i = 0; i < 2; ++i) copyBiquadCoefficients(chain->current[i], targets[0][i]);
  }
  std::vector<float> left(3 * kStretchFrames), right(3 * kStretchFrames);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = std::sin(0.4f * static_cast<float>(i));
    right[i] = std::cos(0.3f * static_cast<float>(i));
  }
  std::vector<float> leftApart = left, rightApart = right;
  float* const channels[] = {left.data(), right.data()};
  processBiquadChainStretches(together, targets, 3, kStretchFrames, channels, channels);
  for (int s = 0; s < 3; ++s) {
    // One call per six-frame slice, with the target replaced first; current and state carry over
    // from call to call.
    for (int i = 0; i < 2; ++i) copyBiquadCoefficients(apart.target[i], targets[s][i]);
    float* const stretch[] = {leftApart.data() + s * kStretchFrames, rightApart.data() + s * kStretchFrames};
    processBiquadChain(apart, stretch, stretch, kStretchFrames);
  }
  EXPECT_EQ(left, leftApart);
  EXPECT_EQ(right, rightApart);
  // The state left behind must match too, not only the output.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(together.current[i].b0, apart.current[i].b0);
    EXPECT_EQ(together.current[i].a2, apart.current[i].a2);
    EXPECT_EQ(together.target[i].a1, apart.target[i].a1);
    EXPECT_EQ(together.z1[i][1], apart.z1[i][1]);
  }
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
  std::vector<float> input(kFrames), output(kFrames), secondOutput(kFrames);
  for (std::int32_t i = 0; i < kFrames; ++i)
    input[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
  // Both channels read one input but write to separate buffers; processBoth then runs the same
  // signal in place on the other chain.
  const float* const inputs[] = {input.data(), input.data()};
  float* const outputs[] = {output.data(), secondOutput.data()};
  processBiquadChain(separate, inputs, outputs, kFrames);
  processBoth(inPlace, input);
  EXPECT_EQ(input, output);
}

TEST(BiquadChain, NoSectionsLeaveTheOutputUntouched) {
  BiquadChain chain;
  // A default-constructed chain. The output starts at -3, so a copy of the input or a write of
  // zeros would both be caught.
  const std::vector<float> input(kFrames, 1.0f);
  std::vector<float> output(kFrames, -3.0f);
  const float* const inputs[] = {input.data(), input.data()};
  float* const outputs[] = {output.data(), output.data()};
  processBiquadChain(chain, inputs, outputs, kFrames);
  EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float s) { return s == -3.0f; }));
}

TEST(BiquadChain, ClearingSilencesARingingFilterAtOnce) {
  BiquadChain chain;
  chain.sectionCount = 1;
  copyBiquadCoefficients(chain.current[0], peak(0.05));
  copyBiquadCoefficients(chain.target[0], peak(0.05));
  std::vector<float> signal(kFrames, 0.0f);
  signal[0] = 1.0f;
  processBoth(chain, signal);
  // After an impulse, a 12 dB, Q 4 peak still rings at the end of the block, so clearing has state
  // to remove. Afterwards, silence in must give exact zeros out.
  ASSERT_NE(signal.back(), 0.0f);
  clearBiquadChain(chain);
  std::fill(signal.begin(), signal.end(), 0.0f);
  processBoth(chain, signal);
  EXPECT_TRUE(std::all_of(signal.begin(), signal.end(), [](float s) { return s == 0.0f; }));
}

}  // namespace
}  // namespace nightjar
