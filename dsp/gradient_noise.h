// Smooth one-dimensional gradient noise over a hashed integer lattice, and the
// process-wide lattice tables it reads.
#pragma once

#include <cstdint>
#include <span>

namespace nightjar {

inline constexpr std::int32_t kNoisePeriod = 65536;

// Builds the permutation and the lattice hash once, from a fixed seed, so the
// noise is the same in every run. Call before any rendering; later calls return at once.
void initNoiseTables();

std::span<const std::int32_t, 256> noisePermutation();
std::span<const std::int32_t, kNoisePeriod> noiseHash();

// The lattice slope of a hash value: +-(1 .. 8) from its low four bits.
inline float noiseGradient(std::int32_t hash) {
  const float slope = static_cast<float>((hash & 7) + 1);
  return (hash & 8) != 0 ? -slope : slope;
}

// 0 at every integer, smooth in between, periodic with kNoisePeriod.
float gradientNoise1D(double x);

}  // namespace nightjar
