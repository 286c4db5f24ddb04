// The memoryless curves of the waveshaper, also offered as LFO shapes.
#pragma once

#include "dsp/elementary_functions.h"

namespace nightjar {

inline float shapeTanh(float x) { return math::tanh(x); }

// Odd-symmetric rational curve through 0 and 1: the identity at k = -1,
// bending ever harder (steep near 0, flat towards 1) as k rises towards 0.
inline float shapeCurve(float x, float k) {
  if (x >= 0.0f) return x / (x + k * (x - 1.0f));
  return x / (k * (-x - 1.0f) - x);
}

inline float shapeClip(float x) { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); }

}  // namespace nightjar
