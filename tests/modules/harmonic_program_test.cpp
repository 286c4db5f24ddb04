/*
 * Tests the harmonic program, which runs a list of steps, each an operator code with three
 * arguments, to build a 256-entry amplitude spectrum. runSteps loads each step into four
 * consecutive parameters, runs the program and copies the amplitudes out. The tests check the
 * textbook series, selection and tilt operators, and that seeded random operators repeat and
 * follow their seed. They also check that each step reads the previous result, that out-of-range
 * arguments keep the spectrum at 256 entries, and that a series starting below index 0 keeps its
 * alignment.
 */
#include "modules/harmonic_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace nightjar {
namespace {

// One program step: the operator code and its arguments a, b and c, which runSteps writes as
// parameters 4i to 4i+3.
struct Step {
  std::int32_t code;
  float a, b, c;
};

// Loads the steps into a fresh program (the rest stay pass-through) and runs it.
std::vector<float> runSteps(HarmonicProgram& program, std::initializer_list<Step> steps) {
  std::int32_t i = 0;
  for (const Step& step : steps) {
    program.setParameter(4 * i, static_cast<float>(step.code));
    program.setParameter(4 * i + 1, step.a);
    program.setParameter(4 * i + 2, step.b);
    program.setParameter(4 * i + 3, step.c);
    ++i;
  }
  const Spectrum& result = program.run();
  return {result.amplitudes.begin(), result.amplitudes.begin() + result.count};
}

std::vector<float> runSteps(std::initializer_list<Step> steps) {
  HarmonicProgram program;
  return runSteps(program, steps);
}

// Takes the magnitude first so that negative amplitudes, as in the triangle series, still have a
// level.
double decibels(float ratio) { return 20.0 * std::log10(std::abs(ratio)); }

TEST(HarmonicProgram, FreshProgramGivesTheSilentOrigin) {
  const std::vector<float> result = runSteps({});
  ASSERT_EQ(result.size(), 256u);
  for (float amplitude : result) EXPECT_EQ(amplitude, 0.0f);
}

TEST(HarmonicProgram, SeriesOperatorsGiveTheirTextbookSpectra) {
  const std::vector<float> saw = runSteps({{1, 0, 0, 0}});
  // Index k holds harmonic k+1, so the sawtooth gives 1, 1/2, 1/3 and so on.
  for (int k = 0; k < 256; ++k) EXPECT_FLOAT_EQ(saw[k], 1.0f / static_cast<float>(k + 1)) << k;

  // 1, 0, -1/9, 0, 1/25, ...: the odd harmonics of a triangle.
  const std::vector<float> triangle = runSteps({{27, 0, 0, 0}});
  for (int k = 0; k < 256; ++k) {
    const float expected = k % 2 == 1 ? 0.0f : (k % 4 == 0 ? 1.0f : -1.0f) / static_cast<float>((k + 1) * (k + 1));
    EXPECT_FLOAT_EQ(triangle[k], expected) << k;
  }

  // b is a level in dB, a the first harmonic of the series.
  const std::vector<float> shifted = runSteps({{2, 3, -6, 0}});
  EXPECT_EQ(shifted[2], 0.0f);
  EXPECT_NEAR(decibels(shifted[3]), -6.0, 1e-4);
  EXPECT_EQ(shifted[4], 0.0f);
  // The series starts at index 3 and takes every second index. Its second member, at index 5, is a
  // third of its first, as in the odd series 1, 1/3, 1/5.
  EXPECT_NEAR(shifted[5] / shifted[3], 1.0f / 3.0f, 1e-6);
}

TEST(HarmonicProgram, KeepEveryThirdFromIndexTwo) {
  // A flat spectrum of ones is filtered: indices 0 and 1 below the start are kept, then 2, 5, 8
  // and so on, and every other index is zeroed.
  const std::vector<float> result = runSteps({{10, 0, 0, 0}, {5, 2, 3, 0}});
  for (int k = 0; k < 256; ++k) {
    const bool kept = k < 2 || (k - 2) % 3 == 0;
    EXPECT_EQ(result[k], kept ? 1.0f : 0.0f) << k;
  }
}

TEST(HarmonicProgram, TiltAboveLowersEachOctaveByTheSlope) {
  // On a flat spectrum, harmonic 2^n should sit n times -6 dB down. Harmonic 256 at index 255 is
  // eight octaves up, so it sits at -48 dB.
  const std::vector<float> result = runSteps({{10, 0, 0, 0}, {9, 0, -6, 0}});
  EXPECT_FLOAT_EQ(result[0], 1.0f);
  EXPECT_NEAR(decibels(result[1]), -6.0, 0.01);   // harmonic 2
  EXPECT_NEAR(decibels(result[3]), -12.0, 0.01);  // harmonic 4
  EXPECT_NEAR(decibels(result[255]), -48.0, 0.01);
}

TEST(HarmonicProgram, RandomOperatorsRepeatForTheSameSeed) {
  const Step randomSteps[] = {{7, 5, 0, 0}, {8, 5, -20, 0}, {15, 10, 5, 0.5f}, {16, 200, 5, 0.5f}, {26, 5, 16, 6}};
  for (const Step& step : randomSteps) {
    HarmonicProgram program;
    const std::vector<float> first = runSteps(program, {{1, 0, 0, 0}, step});
    // The same program runs the same steps again, so an equal result shows that a run carries no
    // random state into the next run.
    const std::vector<float> again = runSteps(program, {{1, 0, 0, 0}, step});
    EXPECT_EQ(first, again) << "code " << step.code;
    EXPECT_NE(first, runSteps({{1, 0, 0, 0}})) << "code " << step.code << " changed nothing";

    Step reseeded = step;
    // The tests take b as the seed of codes 15 and 16 and a as the seed of the others.
    if (step.code == 15 || step.code == 16) {
      reseeded.b += 1.0f;
    } else {
      reseeded.a += 1.0f;
    }
    EXPECT_NE(first, runSteps({{1, 0, 0, 0}, reseeded})) << "code " << step.code << " ignores its seed";
  }
}

TEST(HarmonicProgram, LaterStepsReadEarlierResultsUntouched) {
  // Step 1 adds a copy of step 0's result shifted up by one harmonic.
  const std::vector<float> result = runSteps({{4, 0, 0, 0}, {11, 1, 0, 0}, {11, 1, 0, 0}});
  EXPECT_FLOAT_EQ(result[0], 1.0f);
  EXPECT_FLOAT_EQ(result[1], 2.0f);
  EXPECT_FLOAT_EQ(result[2], 1.0f);
  EXPECT_FLOAT_EQ(result[3], 0.0f);
}

// Arguments the data never gives: every operator must stay inside the
// spectrum (the spectra are exactly 256 entries, so the sanitizer build
// catches any stray access) and must end.
TEST(HarmonicProgram, OutOfRangeArgumentsStayInsideTheSpectrum) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float values[] = {-3e9f, -1000.0f, -256.0f, -1.0f, 0.0f, 0.5f, 1.0f, 255.0f, 256.0f, 3e9f, kNaN, kInf};
  Spectrum input;
  input.init(256);
  for (int k = 0; k < 256; ++k) input.amplitudes[k] = 1.0f / static_cast<float>(k + 1);
  Spectrum output;
  output.init(256);
  // Codes -2 to 30 include codes that name no operator, and the output spectrum is reused across
  // all 23,760 calls.
  for (std::int32_t code = -2; code <= 30; ++code)
    for (float a : values)
      for (float b : values)
        for (float c : {-1.0f, 0.0f, 0.5f, 300.0f, kNaN}) {
          const Spectrum& result = applySpectrumOperator(code, input, output, a, b, c);
          ASSERT_EQ(result.count, 256);
        }
}

TEST(HarmonicProgram, SeriesStartingBeforeTheFirstHarmonicKeepsItsAlignment) {
  struct Case {
    Step step;
    float expected0, expected1;
  };
  const Case cases[] = {
      {{1, -2, 0, 0}, 1.0f / 3.0f, 1.0f / 4.0f},                        // sawtooth from virtual harmonic -1
      {{2, -3, 0, 0}, 0.0f, 1.0f / 5.0f},                               // every second: -3, -1, 1, ...
      {{27, -2, 0, 0}, -1.0f / 9.0f, 0.0f},                             // alternating: +, then - lands on 0
      {{11, -1, 0, 0}, 1.0f / 2.0f + 1.0f, 1.0f / 3.0f + 1.0f / 2.0f},  // shift down by one
  };
  for (const Case& c : cases) {
    // Code 11 shifts an earlier result, so a sawtooth step comes first to give it something to
    // shift.
    const std::vector<float> result = c.step.code == 11 ? runSteps({{1, 0, 0, 0}, c.step}) : runSteps({c.step});
    EXPECT_FLOAT_EQ(result[0], c.expected0) << "code " << c.step.code;
    EXPECT_FLOAT_EQ(result[1], c.expected1) << "code " << c.step.code;
  }
}

}  // namespace
}  // namespace nightjar
