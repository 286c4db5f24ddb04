// Small double-precision helpers shared by the transform tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace nightjar::testing {

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double largestMagnitude(const std::vector<double>& values) {
  double largest = 0.0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  return largest;
}

}  // namespace nightjar::testing
