// Equiripple linear-phase low-pass FIR design (Parks-McClellan exchange over a
// dense frequency grid), run once per filter at start-up.
#include "dsp/equiripple_design.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "dsp/elementary_functions.h"

namespace nightjar {
namespace {

constexpr std::int32_t kGridDensity = 16;
constexpr int kMaxIterations = 40;
// The exchange stops once the extremal errors agree to this fraction.
constexpr double kConvergence = 0.0001;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The Remez exchange for an even-symmetric response of tapCount taps, as a
// sum of r cosines fitted on r + 1 alternation points of the dense grid.
class RemezExchange {
 public:
  RemezExchange(std::int32_t tapCount, const std::array<FirBand, 2>& bands)
      : tapCount_(tapCount), r_(tapCount / 2 + tapCount % 2), x_(r_ + 1), y_(r_ + 1), ad_(r_ + 1) {
    buildDenseGrid(bands);
    for (std::int32_t i = 0; i <= r_; ++i) extremals_.push_back(i * (gridSize() - 1) / r_);
    // An even tap count has a zero at the Nyquist frequency: fit A(f) / cos(pi f) instead.
    if (tapCount_ % 2 == 0) {
      for (std::int32_t g = 0; g < gridSize(); ++g) {
        const double q = math::cos(std::numbers::pi * grid_[g]);
        desired_[g] /= q;
        weight_[g] *= q;
      }
    }
  }

  void design(double* h) {
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
      solveExtremalInterpolation();
      computeError();
      if (!searchExtrema()) break;
      if (converged()) break;
    }
    solveExtremalInterpolation();
    frequencySample(h);
  }

 private:
  std::int32_t gridSize() const { return static_cast<std::int32_t>(grid_.size()); }

  void buildDenseGrid(const std::array<FirBand, 2>& bands) {
    const double gridStep = 0.5 / (kGridDensity * r_);
    for (const FirBand& band : bands) {
      const auto points = static_cast<std::int32_t>(2 * kGridDensity * r_ * (band.upper - band.lower) + 0.5);
      for (std::int32_t j = 0; j < points; ++j) {
        grid_.push_back(band.lower + j * gridStep);
        desired_.push_back(band.desired);
        weight_.push_back(band.weight);
      }
      grid_.back() = band.upper;
    }
    error_.resize(grid_.size());
  }

  // Barycentric weights of the alternation points, the levelled error delta
  // and the values the response takes there.
  void solveExtremalInterpolation() {
    for (std::int32_t i = 0; i <= r_; ++i) x_[i] = math::cos(kTwoPi * grid_[extremals_[i]]);
    // Multiplying the factors in interleaved order keeps the running product
    // away from overflow and underflow for large r.
    const std::int32_t stride = (r_ - 1) / 15 + 1;
    for (std::int32_t i = 0; i <= r_; ++i) {
      double denominator = 1.0;
      for (std::int32_t start = 0; start < stride; ++start) {
        for (std::int32_t k = start; k <= r_; k += stride) {
          if (k != i) denominator *= 2.0 * (x_[i] - x_[k]);
        }
      }
      if (std::fabs(denominator) < 0.00001) denominator = 0.00001;
      ad_[i] = 1.0 / denominator;
    }
    double numerator = 0.0;
    double denominator = 0.0;
    double sign = 1.0;
    for (std::int32_t i = 0; i <= r_; ++i) {
      numerator += ad_[i] * desired_[extremals_[i]];
      denominator += sign * ad_[i] / weight_[extremals_[i]];
      sign = -sign;
    }
    const double delta = numerator / denominator;
    sign = 1.0;
    for (std::int32_t i = 0; i <= r_; ++i) {
      y_[i] = desired_[extremals_[i]] - sign * delta / weight_[extremals_[i]];
      sign = -sign;
    }
  }

  double evaluateResponse(double frequency) const {
    const double xc = math::cos(kTwoPi * frequency);
    double numerator = 0.0;
    double denominator = 0.0;
    for (std::int32_t i = 0; i <= r_; ++i) {
      const double u = xc - x_[i];
      if (std::fabs(u) < 1e-7) return y_[i];
      const double v = ad_[i] / u;
      denominator += v;
      numerator += v * y_[i];
    }
    return numerator / denominator;
  }

  void computeError() {
    for (std::int32_t g = 0; g < gridSize(); ++g) {
      error_[g] = weight_[g] * (desired_[g] - evaluateResponse(grid_[g]));
    }
  }

  // Replaces the alternation set with the local extrema of the error, thinned
  // to r + 1 alternating ones. False (set unchanged) if too few were found.
  bool searchExtrema() {
    const std::vector<double>& e = error_;
    const std::int32_t last = gridSize() - 1;
    found_.clear();
    if ((e[0] > 0.0 && e[0] > e[1]) || (e[0] < 0.0 && e[0] < e[1])) found_.push_back(0);
    for (std::int32_t i = 1; i < last; ++i) {
      if ((e[i] >= e[i - 1] && e[i] > e[i + 1] && e[i] > 0.0) || (e[i] <= e[i - 1] && e[i] < e[i + 1] && e[i] < 0.0)) {
        found_.push_back(i);
      }
    }
    if ((e[last] > 0.0 && e[last] > e[last - 1]) || (e[last] < 0.0 && e[last] < e[last - 1])) found_.push_back(last);

    const auto wanted = static_cast<std::size_t>(r_ + 1);
    if (found_.size() < wanted) return false;
    while (found_.size() > wanted) {
      const auto magnitude = [&](std::size_t j) { return std::fabs(e[found_[j]]); };
      std::size_t smallest = 0;
      bool above = e[found_[0]] > 0.0;
      bool alternating = true;
      for (std::size_t j = 1; j < found_.size(); ++j) {
        if (magnitude(j) < magnitude(smallest)) smallest = j;
        const double value = e[found_[j]];
        // A zero error alternates with neither sign.
        if ((above && value < 0.0) || (!above && value > 0.0)) {
          above = !above;
        } else {
          alternating = false;
          break;
        }
      }
      if (alternating && found_.size() == wanted + 1) {
        const std::size_t lastEntry = found_.size() - 1;
        smallest = magnitude(lastEntry) < magnitude(0) ? lastEntry : 0;
      }
      found_.erase(found_.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
    extremals_.assign(found_.begin(), found_.end());
    return true;
  }

  bool converged() const {
    double smallest = std::fabs(error_[extremals_[0]]);
    double largest = smallest;
    for (std::int32_t i = 1; i <= r_; ++i) {
      const double magnitude = std::fabs(error_[extremals_[i]]);
      if (magnitude < smallest) smallest = magnitude;
      if (magnitude > largest) largest = magnitude;
    }
    return (largest - smallest) / largest < kConvergence;
  }

  // The impulse response from the amplitude sampled at k / N.
  void frequencySample(double* h) const {
    const std::int32_t n = tapCount_;
    std::vector<double> amplitude(n / 2 + 1);
    for (std::int32_t i = 0; i <= n / 2; ++i) {
      const double q = n % 2 == 1 ? 1.0 : math::cos(std::numbers::pi * i / n);
      amplitude[i] = evaluateResponse(static_cast<double>(i) / n) * q;
    }
    const double middle = (n - 1) / 2.0;
    const std::int32_t lastTerm = n % 2 == 1 ? (n - 1) / 2 : n / 2 - 1;
    for (std::int32_t t = 0; t < n; ++t) {
      const double step = kTwoPi * (t - middle) / n;
      double sum = amplitude[0];
      for (std::int32_t k = 1; k <= lastTerm; ++k) sum += 2.0 * amplitude[k] * math::cos(step * k);
      h[t] = sum / n;
    }
  }

  std::int32_t tapCount_;
  std::int32_t r_;
  std::vector<double> grid_;
  std::vector<double> desired_;
  std::vector<double> weight_;
  std::vector<double> error_;
  std::vector<std::int32_t> extremals_;
  std::vector<std::int32_t> found_;
  std::vector<double> x_;
  std::vector<double> y_;
  std::vector<double> ad_;
};

}  // namespace

void designEquiripple(double* h, std::int32_t tapCount, const std::array<FirBand, 2>& bands) {
  RemezExchange(tapCount, bands).design(h);
}

void designLowpassFir(FirKernel& kernel, std::int32_t tapCount, std::int32_t padCount, double passEdge,
                      double transitionWidth, double stopbandDb, double passbandRippleDb) {
  const double stopbandDeviation = math::pow(10.0, stopbandDb * 0.05);
  const double passbandDeviation = 1.0 - math::pow(10.0, -0.05 * passbandRippleDb);
  const std::array<FirBand, 2> bands = {FirBand{0.0, passEdge, 1.0, stopbandDeviation / passbandDeviation},
                                        FirBand{passEdge + transitionWidth, 0.5, 0.0, 1.0}};
  // Same sizes reuse the arrays.
  kernel.tapCount = tapCount;
  kernel.tapsDouble.assign(tapCount + padCount, 0.0);
  kernel.taps.assign(tapCount + padCount, 0.0f);
  designEquiripple(kernel.tapsDouble.data(), tapCount, bands);
  for (std::int32_t i = 0; i < tapCount; ++i) kernel.taps[i] = static_cast<float>(kernel.tapsDouble[i]);
}

}  // namespace nightjar
