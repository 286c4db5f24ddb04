// Closed-form elliptic half-band design and the two-path allpass resampler.
#include "dsp/halfband_filter.h"

#include <cmath>
#include <numbers>

#include "dsp/elementary_functions.h"

namespace nightjar {

namespace {

constexpr double kSeriesEnd = 1e-100;

// Numerator and denominator series of the elliptic allpass poles, summed
// until a term (included) has fallen to kSeriesEnd.
double thetaNumerator(double q, double angle) {
  double sum = 0.0;
  for (std::int32_t u = 0;; ++u) {
    const double sign = (u & 1) != 0 ? -1.0 : 1.0;
    const double term = sign * math::pow(q, u * (u + 1.0)) * math::sin((2.0 * u + 1.0) * angle);
    sum += term;
    if (std::abs(term) <= kSeriesEnd) return sum;
  }
}

double thetaDenominator(double q, double angle) {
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
  const double k = math::pow(math::tan((1.0 - 2.0 * transitionWidth) * std::numbers::pi / 4.0), 2.0);
  const double kk = math::pow(1.0 - k * k, 0.25);
  const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
  const double e4 = e * e * e * e;
  const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

  const double g = math::pow(10.0, -attenuationDb * 0.05);
  const double a = g * g / (1.0 - g * g);
  auto order = static_cast<std::int32_t>(math::ceil(math::log(a * a / 16.0) / math::log(q)));
  if (order % 2 == 0) order += 1;
  if (order == 1) order = 3;

  HalfbandDesign design{order, (order - 1) / 2, {}};
  for (std::int32_t i = 0; i < design.sectionCount; ++i) {
    const double angle = (i + 1) * std::numbers::pi / order;
    const double w = 2.0 * math::pow(q, 0.25) * thetaNumerator(q, angle) / (2.0 * thetaDenominator(q, angle) + 1.0);
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 / k) * (1.0 - k * w2)) / (w2 + 1.0);
    design.coefficients[i] = (1.0 - x) / (1.0 + x);
  }
  return design;
}

HalfbandFilter::HalfbandFilter() {
  const HalfbandDesign design = designHalfband(kAttenuationDb, kTransitionWidth);
  coefCount = design.sectionCount;
  for (std::int32_t i = 0; i < coefCount; ++i) coef[i] = static_cast<float>(design.coefficients[i]);
}

void HalfbandFilter::reset() {
  for (std::int32_t c = 0; c < kHalfbandChannels; ++c)
    for (std::int32_t i = 0; i < kMaxHalfbandSections; ++i) xState[c][i] = yState[c][i] = 0.0f;
}

float HalfbandFilter::runPath(std::int32_t channel, std::int32_t path, float x) {
  float* previousIn = xState[channel];
  float* previousOut = yState[channel];
  for (std::int32_t i = path; i < coefCount; i += 2) {
    const float y = (x - previousOut[i]) * coef[i] + previousIn[i];
    previousIn[i] = x;
    previousOut[i] = y;
    x = y;
  }
  return x;
}

void HalfbandFilter::upsample2x(std::int32_t channel, const float* input, float* output, std::int32_t inputFrames) {
  for (std::int32_t n = 0; n < inputFrames; ++n) {
    const float x = input[n];
    output[2 * n] = runPath(channel, 0, x);
    output[2 * n + 1] = runPath(channel, 1, x);
  }
}

void HalfbandFilter::downsample2x(std::int32_t channel, const float* input, float* output, std::int32_t outputFrames) {
  for (std::int32_t n = 0; n < outputFrames; ++n) {
    const float evenPath = runPath(channel, 0, input[2 * n + 1]);
    const float oddPath = runPath(channel, 1, input[2 * n]);
    output[n] = 0.5f * (evenPath + oddPath);
  }
}

}  // namespace nightjar
