// The process-wide 12-tap, 64-phase band-limited interpolation kernel and the
// reader of 16-bit sample streams at fractional positions.
#pragma once

#include <cstdint>

#include "dsp/lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace nightjar {

// Each phase record holds three groups of four taps, oldest sample first
// (taps 11..8, 7..4, 3..0); a group is four coefficients followed by their four
// slopes towards the next phase, so that the reader interpolates between
// phases as well and each group is two adjacent 16-byte vectors.
struct InterpolationKernel {
  static constexpr std::int32_t tapsPerPhase = 12;
  static constexpr std::int32_t phaseCount = 64;
  static constexpr std::int32_t recordFloats = 2 * tapsPerPhase;

  alignas(16) float table[phaseCount * recordFloats] = {};
  bool built = false;
};

// Designs the kernel the first time it is called (a call on another thread
// meanwhile waits for it); later calls return at once. Runs before any sample
// is read.
void buildInterpolationKernel();

// The kernel as built; read-only after buildInterpolationKernel.
extern const InterpolationKernel& interpolationKernel;

// 1/32767 rounded to float: full-scale 16-bit input reads as about +-1.
inline constexpr float kSample16Scale = 0.0000305185f;

// The sum over taps k of w(k) x oldest[11 - k], w = coefficient + t x slope,
// accumulated as four lanes (group 0, then 1, then 2) and summed across lanes
// as (lane 0 + lane 2) + (lane 1 + lane 3). Reads oldest[0..11].
inline FloatLanes4 interpolationLanesPortable(const float* record, const std::int16_t* oldest, float t) {
  const auto product = [&](int group, int lane) {
    const float* coefficients = record + 8 * group;
    return (coefficients[lane] + t * coefficients[4 + lane]) * static_cast<float>(oldest[4 * group + lane]);
  };
  FloatLanes4 lanes;
  for (int lane = 0; lane < 4; ++lane) lanes[lane] = (product(0, lane) + product(1, lane)) + product(2, lane);
  return lanes;
}

inline float interpolateRecordPortable(const float* record, const std::int16_t* oldest, float t) {
  const FloatLanes4 lanes = interpolationLanesPortable(record, oldest, t);
  return ((lanes[0] + lanes[2]) + (lanes[1] + lanes[3])) * kSample16Scale;
}

#if defined(__SSE2__)
// The same lanes four at a time; reads oldest[0..15] in two unaligned loads.
inline __m128 interpolationLanesSse(const float* record, const std::int16_t* oldest, float t) {
  const __m128i first8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oldest));
  const __m128i second8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oldest + 8));
  // Sign-extend 16-bit lanes to 32 bits: duplicate each into both halves, shift right arithmetically.
  const __m128 samples[3] = {_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(first8, first8), 16)),
                             _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(first8, first8), 16)),
                             _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(second8, second8), 16))};
  const __m128 fraction = _mm_set1_ps(t);
  const auto product = [&](int group) {
    const __m128 weight =
        _mm_add_ps(_mm_load_ps(record + 8 * group), _mm_mul_ps(fraction, _mm_load_ps(record + 8 * group + 4)));
    return _mm_mul_ps(weight, samples[group]);
  };
  return _mm_add_ps(_mm_add_ps(product(0), product(1)), product(2));
}

inline float interpolateRecordSse(const float* record, const std::int16_t* oldest, float t) {
  const __m128 sum = interpolationLanesSse(record, oldest, t);
  const __m128 pairs = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
  const __m128 total = _mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_cvtss_f32(total) * kSample16Scale;
}
#endif

// Where a read at `position` (>= 0, in samples) finds its data. The twelve
// taps cover samples[n - 5] .. samples[n + 6] with n = trunc(position); the
// buffer must hold samples[n - 5] .. samples[n + 10], as the vector loads
// read four beyond the last tap.
struct InterpolationPoint {
  const float* record;
  const std::int16_t* oldest;
  float t;
};

// The position counted in phases is exact (a power-of-two scale), so one
// truncation gives the sample and the phase together, and what it leaves is
// the same t as splitting off the sample first: both subtractions are exact.
// Positions up to 2^25 samples.
inline InterpolationPoint interpolationPoint(const std::int16_t* samples, double position) {
  static_assert(InterpolationKernel::phaseCount == 64);
  const double phases = position * InterpolationKernel::phaseCount;
  const std::int32_t wholePhases = static_cast<std::int32_t>(phases);
  const std::int32_t whole = wholePhases >> 6;
  const std::int32_t phase = wholePhases & 63;
  return {interpolationKernel.table + phase * InterpolationKernel::recordFloats, samples + whole - 5,
          static_cast<float>(phases - wholePhases)};
}

// Reads the 16-bit stream at a fractional position.
inline float interpolateSample16(const std::int16_t* samples, double position) {
  const InterpolationPoint point = interpolationPoint(samples, position);
#if defined(__SSE2__)
  return interpolateRecordSse(point.record, point.oldest, point.t);
#else
  return interpolateRecordPortable(point.record, point.oldest, point.t);
#endif
}

// A reading taken apart for reading four at once: its lanes before the sum
// across them.
inline FloatLanes4 interpolationLanes(const std::int16_t* samples, double position) {
  const InterpolationPoint point = interpolationPoint(samples, position);
#if defined(__SSE2__)
  return interpolationLanesSse(point.record, point.oldest, point.t);
#else
  return interpolationLanesPortable(point.record, point.oldest, point.t);
#endif
}

// Four readings' lanes summed across and scaled side by side, each exactly as
// interpolateSample16 sums its own: the horizontal sums of four readings
// cost about as much as one. Interleaving two readings first lets one
// addition form lanes 0 + 2 and 1 + 3 of both, so the transpose takes six
// shuffles.
inline FloatLanes4 finishInterpolations(FloatLanes4 a, FloatLanes4 b, FloatLanes4 c, FloatLanes4 d) {
  const FloatLanes4 abPairs = __builtin_shufflevector(a, b, 0, 4, 1, 5) + __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const FloatLanes4 cdPairs = __builtin_shufflevector(c, d, 0, 4, 1, 5) + __builtin_shufflevector(c, d, 2, 6, 3, 7);
  const FloatLanes4 evenLanes = __builtin_shufflevector(abPairs, cdPairs, 0, 1, 4, 5);
  const FloatLanes4 oddLanes = __builtin_shufflevector(abPairs, cdPairs, 2, 3, 6, 7);
  return (evenLanes + oddLanes) * kSample16Scale;
}

}  // namespace nightjar
