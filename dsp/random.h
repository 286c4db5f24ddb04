// The one pseudo-random step of the synthesizer: a 32-bit linear congruential
// recurrence, also used to seed blocks and modules.
#pragma once

#include <cstdint>

#include "dsp/bit_cast.h"

namespace nightjar {

constexpr std::uint32_t randomStep(std::uint32_t state) { return state * 1234567u + 890123u; }

// The state k steps ahead is multiplier x state + increment (modulo 2^32),
// which lets several steps be taken side by side.
struct RandomJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};

constexpr RandomJump randomJump(std::int32_t steps) {
  std::uint32_t fromZero = 0, fromOne = 1;
  for (std::int32_t i = 0; i < steps; ++i) {
    fromZero = randomStep(fromZero);
    fromOne = randomStep(fromOne);
  }
  return {fromOne - fromZero, fromZero};
}

struct RandomState {
  std::uint32_t seed = 0;
};

// Advances the state and returns a float in [-1, 1) built from 23 state bits.
inline float nextRandom(RandomState& state) {
  state.seed = randomStep(state.seed);
  return bitCast<float>((state.seed & 0x7FFFFFu) | 0x40000000u) - 3.0f;
}

// Seeds a generator from a small number n, so that modules at different
// positions draw different sequences.
inline void deriveSeed(std::uint32_t& state, std::int32_t n) {
  state = 890123u - static_cast<std::uint32_t>(n) * 694561145u;
  state = randomStep(randomStep(state));
}

}  // namespace nightjar
