// Numeric helpers shared by the whole synthesizer.
#pragma once

#include <cstdint>

#include "dsp/elementary_functions.h"

namespace nightjar {

inline float dbToGain(float decibels) { return math::pow(10.0f, decibels * 0.05f); }

// The smaller value; equal values, and a NaN in either, give the first.
inline float minFloat(float a, float b) { return b < a ? b : a; }
inline double minDouble(double a, double b) { return b < a ? b : a; }

inline std::int32_t nextPowerOfTwo(std::int32_t n) {
  std::uint32_t v = static_cast<std::uint32_t>(n) - 1;
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return static_cast<std::int32_t>(v + 1);
}

inline float log2Of(float x) { return math::log(x) / math::log(2.0f); }

}  // namespace nightjar
