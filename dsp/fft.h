// In-place radix-2 FFTs: the complex transform and the inverse of a packed
// real spectrum.
#pragma once

#include <cstdint>

namespace nightjar {

// X_k = sum_j x_j e^(sign 2 pi i j k / n), unscaled, over n interleaved complex
// values (n a power of two).
void fftComplex(float* data, std::int32_t n, int sign);

// data holds the half spectrum of a real signal of n samples (n a power of
// two, at least 4): data[0] = X_0, data[1] = X_(n/2), then Re and Im of X_k for
// k = 1..n/2-1. It is replaced by
// x_j = 1/2 (X_0 + X_(n/2) (-1)^j) + sum_k (Re X_k cos(2 pi j k / n) + Im X_k sin(2 pi j k / n)),
// without 1/n scaling.
void inverseRealFft(std::int32_t n, float* data);

}  // namespace nightjar
