// Fixed-width vectors for filters that run the same recursion on several
// channels (or polyphase paths) side by side.
#pragma once

#include <cstdint>

namespace nightjar {

// Each lane performs exactly the scalar operations written for it, in the
// same order, so the results are the scalar results bit for bit: g++ and
// clang map these to SIMD registers where the target has them and to plain
// scalar code where it does not. No lane ever sees a fused or reassociated
// operation (-ffp-contract=off holds for vectors too).
using FloatLanes4 = float __attribute__((vector_size(4 * sizeof(float))));
using FloatLanes2 = float __attribute__((vector_size(2 * sizeof(float))));
using DoubleLanes2 = double __attribute__((vector_size(2 * sizeof(double))));
// Integer lanes beside FloatLanes4; a comparison of FloatLanes4 gives one,
// -1 where it holds and 0 elsewhere.
using IntLanes4 = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));

}  // namespace nightjar
