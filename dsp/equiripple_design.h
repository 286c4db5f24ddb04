// Equiripple linear-phase low-pass FIR design (Parks-McClellan exchange over a
// dense frequency grid), run once per filter at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace nightjar {

// Frequencies are normalised to the sample rate: 0.5 is the Nyquist frequency.
struct FirBand {
  double lower;
  double upper;
  double desired;
  double weight;
};

// Fills h[0..tapCount-1] with the even-symmetric impulse response whose
// weighted error against the two bands (pass band first) is equiripple.
void designEquiripple(double* h, std::int32_t tapCount, const std::array<FirBand, 2>& bands);

// A designed filter, in double and in single precision, each followed by
// padCount zeros so that readers may run past the last tap.
class FirKernel {
 public:
  FirKernel() = default;
  FirKernel(const FirKernel&) = delete;
  FirKernel& operator=(const FirKernel&) = delete;
  FirKernel(FirKernel&&) = default;
  FirKernel& operator=(FirKernel&&) = default;

  std::int32_t tapCount = 0;
  std::vector<float> taps;
  std::vector<double> tapsDouble;
};

// Designs a low-pass from 0 to passEdge, stop band from passEdge +
// transitionWidth to 0.5, with stopbandDb (negative) of attenuation and
// passbandRippleDb of pass-band ripple.
void designLowpassFir(FirKernel& kernel, std::int32_t tapCount, std::int32_t padCount, double passEdge,
                      double transitionWidth, double stopbandDb, double passbandRippleDb);

}  // namespace nightjar
