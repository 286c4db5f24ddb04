// Gradient noise and the shuffle that builds its lattice tables.
#include "dsp/gradient_noise.h"

#include <utility>

#include "dsp/elementary_functions.h"
#include "dsp/random.h"

namespace nightjar {

namespace {

constexpr std::uint32_t kPermutationSeed = 0x579B913Eu;

std::int32_t permutation[256];
std::int32_t latticeHash[kNoisePeriod];

// Each lattice point adds a ramp through zero at the point, windowed by
// (1 - d^2)^4 over the distance d, so neighbours meet smoothly.
double latticeContribution(double distance, std::int32_t hash) {
  const double window = 1.0 - distance * distance;
  const double windowSquared = window * window;
  return distance * noiseGradient(hash) * (windowSquared * windowSquared);
}

void fillNoiseTables() {
  for (std::int32_t i = 0; i < 256; ++i) permutation[i] = i;
  RandomState random{kPermutationSeed};
  for (std::int32_t i = 0; i < 255; ++i) {
    const std::int32_t remaining = 256 - i;
    // In double the product is exact, so the pick is the same on every target.
    const double x = nextRandom(random);
    const auto j = static_cast<std::int32_t>((x + 1.0) * remaining * 0.5 + i);
    std::swap(permutation[i], permutation[j]);
  }
  for (std::int32_t e = 0; e < 256; ++e)
    for (std::int32_t i = 0; i < 256; ++i) latticeHash[256 * e + i] = permutation[(permutation[i] + e) & 255];
}

}  // namespace

void initNoiseTables() {
  // The first caller builds them; a caller on another thread meanwhile waits.
  static const bool built = [] {
    fillNoiseTables();
    return true;
  }();
  (void)built;
}

std::span<const std::int32_t, 256> noisePermutation() { return std::span<const std::int32_t, 256>(permutation); }
std::span<const std::int32_t, kNoisePeriod> noiseHash() {
  return std::span<const std::int32_t, kNoisePeriod>(latticeHash);
}

float gradientNoise1D(double x) {
  const double cell = math::floor(x);
  const auto n = static_cast<std::int64_t>(cell);
  const double f = x - cell;
  const double left = latticeContribution(f, latticeHash[n & (kNoisePeriod - 1)]);
  const double right = latticeContribution(f - 1.0, latticeHash[(n + 1) & (kNoisePeriod - 1)]);
  return static_cast<float>(0.25 * (left + right));
}

}  // namespace nightjar
