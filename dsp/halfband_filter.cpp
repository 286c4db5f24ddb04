// Closed-form elliptic half-band design and the two-path allpass resampler.
#include "dsp/halfband_filter.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/elementary_functions.h"
#include "dsp/lanes.h"

namespace nightjar {

namespace {

// Both theta series stop at the first term whose magnitude is at most this; with q well below 1
// the powers of q fall quickly, so only a few terms are summed.
constexpr double kSeriesEnd = 1e-100;

// Numerator and denominator series of the elliptic allpass poles, summed
// until a term (included) has fallen to kSeriesEnd.
double thetaNumerator(double q, double angle) {
  // Sums (-1)^u q^(u(u+1)) sin((2u + 1) angle) from u = 0.
  double sum = 0.0;
  for (std::int32_t u = 0;; ++u) {
    const double sign = (u & 1) != 0 ? -1.0 : 1.0;
    const double term = sign * math::pow(q, u * (u + 1.0)) * math::sin((2.0 * u + 1.0) * angle);
    sum += term;
    if (std::abs(term) <= kSeriesEnd) return sum;
  }
}

double thetaDenominator(double q, double angle) {
  // Sums (-1)^v q^(v^2) cos(2 v angle) from v = 1; designHalfband adds the v = 0 term as 2 x sum +
  // 1.
  double sum = 0.0;
  for (std::int32_t v = 1;; ++v) {
    const double sign = (v & 1) != 0 ? -1.0 : 1.0;
    const double term = sign * math::pow(q, static_cast<double>(v) * v) * math::cos(2.0 * v * angle);
    sum += term;
    if (std::abs(term) <= kSeriesEnd) return sum;
  }
}

}  // namespace

HalfbandDesign designHalfband(double attenuationDb, double transitionWidth) {
  // Worked example for the member constants (transition 0.08): k = tan^2(0.84 pi/4), about 0.602.
  const double k = math::pow(math::tan((1.0 - 2.0 * transitionWidth) * std::numbers::pi / 4.0), 2.0);
  const double kk = math::pow(1.0 - k * k, 0.25);
  const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
  const double e4 = e * e * e * e;
  // The nome q from a short series in e; here kk is about 0.894, e about 0.0281, and q about e.
  const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

  const double g = math::pow(10.0, -attenuationDb * 0.05);
  const double a = g * g / (1.0 - g * g);
  // For 80 dB, g = 1e-4 and a is about 1e-8, so log(a^2/16) is about -39.6 against log q of about
  // -3.57: order = ceil(11.09) = 12.
  auto order = static_cast<std::int32_t>(math::ceil(math::log(a * a / 16.0) / math::log(q)));
  // Only odd orders split into two allpass paths: 12 becomes 13, giving the six sections
  // HalfbandFilter expects. Order 1 would have no sections, so it becomes 3.
  if (order % 2 == 0) order += 1;
  if (order == 1) order = 3;

  HalfbandDesign design{order, (order - 1) / 2, {}};
  for (std::int32_t i = 0; i < design.sectionCount; ++i) {
    const double angle = (i + 1) * std::numbers::pi / order;
    // The pole term w from the two theta series at angle (i + 1) pi / order; each w yields one
    // first-order allpass coefficient.
    const double w = 2.0 * math::pow(q, 0.25) * thetaNumerator(q, angle) / (2.0 * thetaDenominator(q, angle) + 1.0);
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 / k) * (1.0 - k * w2)) / (w2 + 1.0);
    design.coefficients[i] = (1.0 - x) / (1.0 + x);
  }
  return design;
}

namespace {

// The stages of every lane with their state held in registers for a block.
class LaneStages {
 public:
  using Table = float[HalfbandFilter::kStages][HalfbandFilter::kLanes];

  // Each Table row holds one stage's four lanes, so one memcpy loads a whole vector.
  LaneStages(const Table& coef, const Table& xState, const Table& yState) {
    for (std::int32_t s = 0; s < HalfbandFilter::kStages; ++s) {
      std::memcpy(&coef_[s], coef[s], sizeof(FloatLanes4));
      std::memcpy(&x_[s], xState[s], sizeof(FloatLanes4));
      std::memcpy(&y_[s], yState[s], sizeof(FloatLanes4));
    }
  }

  void save(Table& xState, Table& yState) const {
    for (std::int32_t s = 0; s < HalfbandFilter::kStages; ++s) {
      std::memcpy(xState[s], &x_[s], sizeof(FloatLanes4));
      std::memcpy(yState[s], &y_[s], sizeof(FloatLanes4));
    }
  }

  // Each stage is y = (x - y_prev) c + x_prev on every lane. Since each path runs at the low rate,
  // one step of state is two samples at the high rate.
  FloatLanes4 run(FloatLanes4 x) {
    for (std::int32_t s = 0; s < HalfbandFilter::kStages; ++s) {
      const FloatLanes4 y = (x - y_[s]) * coef_[s] + x_[s];
      x_[s] = x;
      y_[s] = y;
      x = y;
    }
    return x;
  }

 private:
  FloatLanes4 coef_[HalfbandFilter::kStages];
  FloatLanes4 x_[HalfbandFilter::kStages];
  FloatLanes4 y_[HalfbandFilter::kStages];
};

}  // namespace

HalfbandFilter::HalfbandFilter() {
  // The fixed attenuation and transition width always give kSections coefficients.
  const HalfbandDesign design = designHalfband(kAttenuationDb, kTransitionWidth);
  // Section i goes to stage i / 2 of path i % 2, in both channels' lanes 2 x channel + path.
  for (std::int32_t section = 0; section < kSections; ++section) {
    const auto value = static_cast<float>(design.coefficients[section]);
    for (std::int32_t channel = 0; channel < kHalfbandChannels; ++channel)
      coef[section / 2][2 * channel + section % 2] = value;
  }
}

void HalfbandFilter::reset() {
  for (std::int32_t s = 0; s < kStages; ++s)
    for (std::int32_t lane = 0; lane < kLanes; ++lane) xState[s][lane] = yState[s][lane] = 0.0f;
}

// The same per-lane arithmetic as LaneStages::run, so both forms advance the same state.
float HalfbandFilter::runPath(std::int32_t lane, float x) {
  for (std::int32_t s = 0; s < kStages; ++s) {
    const float y = (x - yState[s][lane]) * coef[s][lane] + xState[s][lane];
    xState[s][lane] = x;
    yState[s][lane] = y;
    x = y;
  }
  return x;
}

void HalfbandFilter::upsample2x(const float* const input[kHalfbandChannels], float* const output[kHalfbandChannels],
                                std::int32_t inputFrames) {
  // State sits in registers for the whole block and is written back only by save at the end.
  LaneStages stages(coef, xState, yState);
  const float* left = input[0];
  const float* right = input[1];
  float* leftOut = output[0];
  float* rightOut = output[1];
  for (std::int32_t n = 0; n < inputFrames; ++n) {
    // Both paths of a channel take the same input: path 0 gives the even output sample, path 1 the
    // odd one.
    const FloatLanes4 y = stages.run(FloatLanes4{left[n], left[n], right[n], right[n]});
    leftOut[2 * n] = y[0];
    leftOut[2 * n + 1] = y[1];
    rightOut[2 * n] = y[2];
    rightOut[2 * n + 1] = y[3];
  }
  stages.save(xState, yState);
}

void HalfbandFilter::downsample2x(const float* const input[kHalfbandChannels], float* const output[kHalfbandChannels],
                                  std::int32_t outputFrames) {
  LaneStages stages(coef, xState, yState);
  const float* left = input[0];
  const float* right = input[1];
  float* leftOut = output[0];
  float* rightOut = output[1];
  for (std::int32_t n = 0; n < outputFrames; ++n) {
    // The later input, 2n + 1, goes to path 0 and the earlier to path 1. Halving the sum of the
    // paths keeps unit gain at 0 Hz.
    const FloatLanes4 y = stages.run(FloatLanes4{left[2 * n + 1], left[2 * n], right[2 * n + 1], right[2 * n]});
    leftOut[n] = 0.5f * (y[0] + y[1]);
    rightOut[n] = 0.5f * (y[2] + y[3]);
  }
  stages.save(xState, yState);
}

// Runs only lanes 2 x channel and 2 x channel + 1, leaving the other channel's state untouched.
void HalfbandFilter::upsample2x(std::int32_t channel, const float* input, float* output, std::int32_t inputFrames) {
  for (std::int32_t n = 0; n < inputFrames; ++n) {
    const float x = input[n];
    output[2 * n] = runPath(2 * channel, x);
    output[2 * n + 1] = runPath(2 * channel + 1, x);
  }
}

void HalfbandFilter::downsample2x(std::int32_t channel, const float* input, float* output, std::int32_t outputFrames) {
  for (std::int32_t n = 0; n < outputFrames; ++n) {
    const float evenPath = runPath(2 * channel, input[2 * n + 1]);
    const float oddPath = runPath(2 * channel + 1, input[2 * n]);
    output[n] = 0.5f * (evenPath + oddPath);
  }
}

}  // namespace nightjar
