// Prints the taps of the synthesizer's FIR designs, for comparison with other
// implementations of the same exchange (tools/compare_equiripple.py).
#include <cstdio>

#include "dsp/equiripple_design.h"

namespace {

struct Design {
  std::int32_t tapCount;
  double passEdge;
  double transitionWidth;
  double stopbandDb;
  double passbandRippleDb;
};

// The interpolation kernel's prototype, the 2x resampler's, and an even
// length with the resampler's bands.
constexpr Design kDesigns[] = {
    {767, 0.00703125, 0.005078125, -85.0, 0.08},
    {31, 0.0625, 0.0625, -60.0, 1.22},
    {32, 0.0625, 0.0625, -60.0, 1.22},
};

}  // namespace

int main() {
  for (const Design& d : kDesigns) {
    nightjar::FirKernel kernel;
    nightjar::designLowpassFir(kernel, d.tapCount, 0, d.passEdge, d.transitionWidth, d.stopbandDb, d.passbandRippleDb);
    std::printf("design %d %.17g %.17g %.17g %.17g\n", d.tapCount, d.passEdge, d.transitionWidth, d.stopbandDb,
                d.passbandRippleDb);
    for (std::int32_t i = 0; i < kernel.tapCount; ++i) std::printf("%.17g\n", kernel.tapsDouble[i]);
  }
  return 0;
}
