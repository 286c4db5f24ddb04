// The memoryless curves of the waveshaper, also offered as LFO shapes.
#pragma once

#include "dsp/elementary_functions.h"

namespace nightjar {

inline float shapeTanh(float x) { return math::tanh(x); }

// Odd-symmetric rational curve through 0 and 1: the identity at k = -1,
// bending ever harder (steep near 0, flat towards 1) as k rises towards 0.
// For a float or, lane by lane, for FloatLanes4: both halves are computed
// and the sign of x picks one.
template <class Real>
inline Real shapeCurve(Real x, Real k) {
  const Real rising = x / (x + k * (x - 1.0f));
  const Real falling = x / (k * (-x - 1.0f) - x);
  return x >= 0.0f ? rising : falling;
}

inline float shapeClip(float x) { return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x); }

}  // namespace nightjar
