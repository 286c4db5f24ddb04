// In-place radix-2 FFTs: the complex transform and the inverse of a packed
// real spectrum.
#include "dsp/fft.h"

#include <numbers>
#include <utility>

#include "dsp/elementary_functions.h"

namespace nightjar {
namespace {

// The twiddle e^(i theta m) for m = 0, 1, 2, ... by the trigonometric
// recurrence, in double so that the error stays far below float resolution
// over long spans; cos(theta) - 1 as -2 sin^2(theta / 2) keeps small angles
// accurate.
class TwiddleRecurrence {
 public:
  explicit TwiddleRecurrence(double theta)
      : cosineMinusOne_(-2.0 * math::sin(0.5 * theta) * math::sin(0.5 * theta)), sine_(math::sin(theta)) {}

  void advance() {
    const double previousReal = real;
    real = real * cosineMinusOne_ - imaginary * sine_ + real;
    imaginary = imaginary * cosineMinusOne_ + previousReal * sine_ + imaginary;
  }

  double real = 1.0;
  double imaginary = 0.0;

 private:
  double cosineMinusOne_;
  double sine_;
};

}  // namespace

void fftComplex(float* data, std::int32_t n, int sign) {
  // Bit-reversal permutation, j counting in reversed bit order.
  for (std::int32_t i = 0, j = 0; i < n; ++i) {
    if (j > i) {
      std::swap(data[2 * j], data[2 * i]);
      std::swap(data[2 * j + 1], data[2 * i + 1]);
    }
    std::int32_t bit = n >> 1;
    while (bit >= 1 && j >= bit) {
      j -= bit;
      bit >>= 1;
    }
    j += bit;
  }

  for (std::int32_t half = 1; half < n; half *= 2) {
    TwiddleRecurrence twiddle(sign * std::numbers::pi / half);
    for (std::int32_t m = 0; m < half; ++m) {
      for (std::int32_t top = m; top < n; top += 2 * half) {
        float* a = data + 2 * top;
        float* b = data + 2 * (top + half);
        const float productReal = static_cast<float>(twiddle.real * b[0] - twiddle.imaginary * b[1]);
        const float productImaginary = static_cast<float>(twiddle.real * b[1] + twiddle.imaginary * b[0]);
        b[0] = a[0] - productReal;
        b[1] = a[1] - productImaginary;
        a[0] += productReal;
        a[1] += productImaginary;
      }
      twiddle.advance();
    }
  }
}

void inverseRealFft(std::int32_t n, float* data) {
  // Recombine bins k and n/2 - k into the half-length complex spectrum of the
  // even and odd samples.
  TwiddleRecurrence twiddle(-std::numbers::pi / (n / 2));
  twiddle.advance();
  for (std::int32_t k = 1; k < n / 4; ++k) {
    float* low = data + 2 * k;
    float* high = data + n - 2 * k;
    const float evenReal = 0.5f * (low[0] + high[0]);
    const float evenImaginary = 0.5f * (low[1] - high[1]);
    const float oddReal = -0.5f * (low[1] + high[1]);
    const float oddImaginary = 0.5f * (low[0] - high[0]);
    const double wr = twiddle.real;
    const double wi = twiddle.imaginary;
    low[0] = static_cast<float>(evenReal + wr * oddReal - wi * oddImaginary);
    low[1] = static_cast<float>(evenImaginary + wr * oddImaginary + wi * oddReal);
    high[0] = static_cast<float>(evenReal - wr * oddReal + wi * oddImaginary);
    high[1] = static_cast<float>(-evenImaginary + wr * oddImaginary + wi * oddReal);
    twiddle.advance();
  }
  const float dc = data[0];
  data[0] = 0.5f * (dc + data[1]);
  data[1] = 0.5f * (dc - data[1]);
  fftComplex(data, n / 2, -1);
}

}  // namespace nightjar
