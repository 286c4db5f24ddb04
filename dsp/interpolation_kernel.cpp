// The process-wide 12-tap, 64-phase band-limited interpolation kernel.
#include "dsp/interpolation_kernel.h"

#include "dsp/equiripple_design.h"

namespace nightjar {
namespace {

InterpolationKernel processKernel;

// The prototype runs at 64 times the rate of the 16-bit data: its pass band
// ends at 0.45 and its stop band starts at 0.775 of the data's rate.
constexpr std::int32_t kPrototypeTaps = 767;
constexpr double kPassEdge = 0.00703125;
constexpr double kTransitionWidth = 0.005078125;
constexpr double kStopbandDb = -85.0;
constexpr double kPassbandRippleDb = 0.08;

void designKernel() {
  constexpr std::int32_t phases = InterpolationKernel::phaseCount;
  constexpr std::int32_t taps = InterpolationKernel::tapsPerPhase;

  // Two zero pads: the last phase's oldest tap, and the end of its slope.
  FirKernel prototype;
  designLowpassFir(prototype, kPrototypeTaps, 2, kPassEdge, kTransitionWidth, kStopbandDb, kPassbandRippleDb);
  float* h = prototype.taps.data();

  // Unit DC gain for every phase.
  for (std::int32_t p = 0; p < phases; ++p) {
    float sum = 0.0f;
    for (std::int32_t k = 0; k < taps; ++k) sum += h[p + phases * k];
    const float scale = 1.0f / sum;
    for (std::int32_t k = 0; k < taps; ++k) h[p + phases * k] *= scale;
  }

  // Tap k of phase p is prototype tap p + 64 k; its slope runs to phase p + 1,
  // which for the last phase is phase 0 of the next tap.
  for (std::int32_t p = 0; p < phases; ++p) {
    float* record = processKernel.table + p * InterpolationKernel::recordFloats;
    for (std::int32_t k = 0; k < taps; ++k) {
      const std::int32_t fromOldest = taps - 1 - k;
      float* group = record + 8 * (fromOldest / 4);
      const std::int32_t lane = fromOldest % 4;
      const std::int32_t index = p + phases * k;
      group[lane] = h[index];
      group[4 + lane] = h[index + 1] - h[index];
    }
  }
  processKernel.built = true;
}

}  // namespace

const InterpolationKernel& interpolationKernel = processKernel;

void buildInterpolationKernel() {
  // The first caller designs it; a caller on another thread meanwhile waits.
  static const bool built = [] {
    designKernel();
    return true;
  }();
  (void)built;
}

}  // namespace nightjar
