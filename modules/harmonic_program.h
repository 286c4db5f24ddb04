// The spectrum program of the wavetable oscillator: seven steps, each applying
// one of 28 operators to a spectrum of 256 harmonics.
#pragma once

#include <cstdint>

#include "dsp/random.h"
#include "modules/spectrum.h"

namespace nightjar {

inline constexpr std::int32_t kProgramSteps = 7;
inline constexpr std::int32_t kProgramHarmonics = 256;
inline constexpr std::int32_t kSpectrumOperatorCount = 28;
// Oscillator parameters 17..44: four per step (operator code, then a, b, c).
inline constexpr std::int32_t kProgramParameterCount = kProgramSteps * 4;

// A uniform draw in [0, 1) and a normal deviate (two draws), as the random
// operators and the note bank's detuning take them.
inline float uniformDraw(RandomState& random) { return (nextRandom(random) + 1.0f) * 0.5f; }
float normalDeviate(RandomState& random);

// Applies operator `code` to `input`, writing `output` (of the same size), and
// returns the spectrum the next step reads: `output`, or `input` itself for
// code 0 and for codes outside 0..27.
const Spectrum& applySpectrumOperator(std::int32_t code, const Spectrum& input, Spectrum& output, float a, float b,
                                      float c);

class HarmonicProgram {
 public:
  HarmonicProgram();
  HarmonicProgram(const HarmonicProgram&) = delete;
  HarmonicProgram& operator=(const HarmonicProgram&) = delete;

  // `number` counts from 0 (oscillator parameter 17): number / 4 is the step,
  // number mod 4 = 0 the operator code, 1..3 the arguments a, b, c.
  void setParameter(std::int32_t number, float value);

  // Runs the seven steps from the all-zero origin. Each step writes only its
  // own spectrum, so the result stays valid until the next run.
  const Spectrum& run();

  std::int32_t opCode[kProgramSteps] = {};
  float args[kProgramSteps][3] = {};

 private:
  Spectrum scratch[kProgramSteps];
  Spectrum origin;
};

}  // namespace nightjar
