// The ladder cores of the multimode filter.
#include "modules/ladder_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/elementary_functions.h"
#include "dsp/lanes.h"
#include "dsp/numeric.h"
#include "framework/block_resampling.h"

namespace nightjar {

namespace {

constexpr double kLowestCutoffHz = 20.0;
constexpr double kHighestCutoffHz = 20000.0;
// Keeps the first stage from winding up when the resonance drives the loop
// into self-oscillation.
constexpr double kFirstStageLimit = 1.414;
// Corners of the log-domain ladder's input and feedback high-passes, as
// 2 pi f: 44.486 Hz and 50 Hz.
constexpr double kInputHighpassOmega = 139.75689078759552;
constexpr double kFeedbackHighpassOmega = 157.07963267948966;
// The logarithmic shaper's argument never falls below this.
constexpr double kShaperFloor = 0.3;
constexpr double kConvergence = 1e-8;

// Output weights of the input and of stages 1..4 for filter types 9..22:
// the binomial expansions of (1 - lowpass)^m lowpass^n.
constexpr std::int32_t kFirstMixType = 9;
constexpr std::array<std::array<double, kLadderStages + 1>, 14> kMixes{{
    {0, 1, 0, 0, 0},    // 9: low-pass 6 dB/oct
    {0, 0, 1, 0, 0},    // 10: low-pass 12 dB/oct
    {0, 0, 0, 1, 0},    // 11: low-pass 18 dB/oct
    {0, 0, 0, 0, 1},    // 12: low-pass 24 dB/oct
    {1, -1, 0, 0, 0},   // 13: high-pass 6 dB/oct
    {1, -2, 1, 0, 0},   // 14: high-pass 12 dB/oct
    {1, -3, 3, -1, 0},  // 15: high-pass 18 dB/oct
    {1, -4, 6, -4, 1},  // 16: high-pass 24 dB/oct
    {0, 1, -1, 0, 0},   // 17: band-pass 6/6
    {0, 0, 1, -1, 0},   // 18: band-pass 12 low / 6 high
    {0, 0, 0, 1, -1},   // 19: band-pass 18 low / 6 high
    {0, 1, -2, 1, 0},   // 20: band-pass 6 low / 12 high
    {0, 0, 1, -2, 1},   // 21: band-pass 12/12
    {0, 1, -3, 3, -1},  // 22: band-pass 6 low / 18 high
}};

double limited(double value, double lowest, double highest) {
  return value < lowest ? lowest : minDouble(value, highest);
}

LadderSetting settingAt(const LadderControls& controls, double cutoff, double resonance, std::int32_t position) {
  double note = controls.cutoff.modulationAt(position, true) + cutoff;
  if (controls.pitch != nullptr) note += controls.pitch->valueAt(position);
  const double frequency = 440.0 * math::pow(2.0, (note - 69.0) * 0.08333333333333333);
  const double feedback = controls.resonance.modulationAt(position, true) + resonance;
  return {limited(frequency, kLowestCutoffHz, kHighestCutoffHz), limited(feedback, 0.0, 1.0)};
}

// One trapezoidal one-pole low-pass step: the stage's output and its next
// state, for one channel or for both side by side.
template <class Value>
struct StageStepOf {
  Value output;
  Value nextState;
};
using StageStep = StageStepOf<double>;

template <class Value>
inline StageStepOf<Value> onePole(Value input, Value state, double g, double invOnePlusG) {
  const Value v = g * (input - (g * input + state) * invOnePlusG);
  const Value output = state + v;
  return {output, output + v};
}

// Lane c belongs to channel c.
using ChannelLanes = DoubleLanes2;

}  // namespace

LadderFilter::LadderFilter() { reset(); }

void LadderFilter::setFilterType(std::int32_t type) {
  const std::int32_t row = type - kFirstMixType;
  if (row >= 0 && row < static_cast<std::int32_t>(kMixes.size())) mix = kMixes[static_cast<std::size_t>(row)];
  reset();
}

void LadderFilter::reset() {
  for (auto& channel : stage) std::fill(std::begin(channel), std::end(channel), 0.0);
  upsampler.reset();
  downsampler.reset();
  setNow = true;
}

LadderFilter::Coefficients LadderFilter::coefficientsFor(const LadderSetting& setting, double rate) {
  const double g = math::tan(std::numbers::pi * setting.cutoffHz / (2.0 * rate));
  const double a = 1.0 + g;
  const double gFourth = g * g * g * g;
  const double k = setting.feedback;
  return {g, 1.0 / a, a * a * a, g * a * a, g * g * a, g * g * g, gFourth, 4.0 * k * gFourth + a * a * a * a, k};
}

void LadderFilter::process(SignalBlock& input, SignalBlock& output, std::int32_t frames,
                           const LadderControls& controls) {
  upsample2x(upsampler, input, upsampled, frames);
  if (setNow) ramps.set(coefficientsFor(settingAt(controls, cutoff, resonance, 0), sampleRate));

  // Both channels run side by side, one per lane, on the shared coefficients.
  ChannelLanes s[kLadderStages];
  for (std::int32_t k = 0; k < kLadderStages; ++k) s[k] = ChannelLanes{stage[0][k], stage[1][k]};
  const ChannelLanes lowest{-kFirstStageLimit, -kFirstStageLimit};
  const ChannelLanes highest{kFirstStageLimit, kFirstStageLimit};
  const float* const in[] = {upsampled.channel(0), upsampled.channel(1)};
  float* const out[] = {processed.channel(0), processed.channel(1)};
  const auto [count, step] = controls.resolution;
  for (std::int32_t i = 0; i < count; ++i) {
    ramps.glide(coefficientsFor(settingAt(controls, cutoff, resonance, (i + 1) * step), sampleRate), 2 * step);
    Coefficients c = ramps.current;
    for (std::int32_t j = 2 * i * step; j < 2 * (i + 1) * step; ++j) {
      const double g = c[kG], invA = c[kInvOnePlusG];
      const ChannelLanes x{in[0][j], in[1][j]};
      // The feedback solved in closed form: the fourth stage's output is
      // linear in u given the states, so u = x - 4 k y4 has one solution.
      const ChannelLanes u = x - 4.0 * c[kFeedback] *
                                     (c[kGFourth] * x + c[kGCubed] * s[0] + c[kGSquaredOnePlusG] * s[1] +
                                      c[kGOnePlusGSquared] * s[2] + c[kOnePlusGCubed] * s[3]) /
                                     c[kFeedbackDenominator];
      const auto first = onePole(u, s[0], g, invA);
      const ChannelLanes wound = first.nextState;
      s[0] = wound < lowest ? lowest : (highest < wound ? highest : wound);
      const auto second = onePole(first.output, s[1], g, invA);
      s[1] = second.nextState;
      const auto third = onePole(second.output, s[2], g, invA);
      s[2] = third.nextState;
      const auto fourth = onePole(third.output, s[3], g, invA);
      const ChannelLanes half = fourth.nextState * 0.5;
      s[3] = 2.0 * math::tanh(half);
      const ChannelLanes y =
          mix[0] * u + mix[1] * first.output + mix[2] * second.output + mix[3] * third.output + mix[4] * fourth.output;
      out[0][j] = static_cast<float>(y[0]);
      out[1][j] = static_cast<float>(y[1]);
      for (std::size_t k = 0; k < kCoefficientCount; ++k) c[k] += ramps.increment[k];
    }
    ramps.current = c;
  }
  for (std::int32_t k = 0; k < kLadderStages; ++k) {
    stage[0][k] = s[k][0];
    stage[1][k] = s[k][1];
  }

  downsample2x(downsampler, processed, output, frames);
  setNow = false;
}

LogLadderFilter::LogLadderFilter() { reset(); }

void LogLadderFilter::reset() {
  for (LogLadderState& channel : channels) channel = LogLadderState{};
  interpolator.reset();
  decimator.reset();
  upsampler.reset();
  downsampler.reset();
  setNow = true;
}

LogLadderFilter::Coefficients LogLadderFilter::coefficientsFor(const LadderSetting& setting, double rate) {
  const double quadrupledRate = 4.0 * rate;
  const double g = math::tan(std::numbers::pi * setting.cutoffHz / quadrupledRate);
  const double gInput = math::tan(kInputHighpassOmega / quadrupledRate);
  const double gFeedback = math::tan(kFeedbackHighpassOmega / quadrupledRate);
  return {g, gInput, gFeedback, 1.0 / (1.0 + g), 1.0 / (1.0 + gInput), 1.0 / (1.0 + gFeedback), setting.feedback};
}

double LogLadderFilter::solveSample(LogLadderState& state, const Coefficients& c, double input,
                                    std::int32_t& iterations) {
  const double g = c[kG], gFeedback = c[kGFeedback], invA = c[kInvOnePlusG];

  // The input loses its lowest frequencies before the shaper, so that an
  // offset cannot push it into the floor for good.
  const StageStep inputLowpass = onePole(input, state.inputHighpass, c[kGInput], c[kInvOnePlusGInput]);
  state.inputHighpass = inputLowpass.nextState;
  const double shapedInput = math::log(std::max(input - inputLowpass.output + 1.0, kShaperFloor));

  double estimate = state.lastOutput;
  double next = 0.0;
  StageStep feedbackLowpass{};
  StageStep stages[kLadderStages];
  for (iterations = 1;; ++iterations) {
    feedbackLowpass = onePole(estimate, state.feedbackHighpass, gFeedback, c[kInvOnePlusGFeedback]);
    const double shapedFeedback = math::log(std::max(estimate - feedbackLowpass.output + 1.0, kShaperFloor));
    double signal = shapedInput - 4.0 * c[kFeedback] * shapedFeedback;
    for (std::int32_t s = 0; s < kLadderStages; ++s) {
      stages[s] = onePole(signal, state.stage[s], g, invA);
      signal = stages[s].output;
    }
    next = math::tanh(4.0 * signal) * 0.25;
    // Relative to the signed new value: a negative or zero estimate never
    // passes, and a zero one runs every round.
    if (std::abs(next - estimate) / next < kConvergence || iterations == kMaxIterations) break;
    estimate = next;
  }

  state.feedbackHighpass = feedbackLowpass.nextState;
  for (std::int32_t s = 0; s < kLadderStages; ++s) state.stage[s] = stages[s].nextState;
  state.lastOutput = next;
  return next;
}

void LogLadderFilter::process(SignalBlock& input, SignalBlock& output, std::int32_t frames,
                              const LadderControls& controls) {
  upsample2x(upsampler, input, upsampled, frames);
  const float* const doubled[kLadderChannels] = {upsampled.channel(0), upsampled.channel(1)};
  float* const quadrupled[kLadderChannels] = {upsampled4.channel(0), upsampled4.channel(1)};
  interpolator.interpolateFir2x(doubled, quadrupled, 2 * frames);
  if (setNow) ramps.set(coefficientsFor(settingAt(controls, cutoff, resonance, 0), sampleRate));

  const auto [count, step] = controls.resolution;
  std::int32_t iterations = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    ramps.glide(coefficientsFor(settingAt(controls, cutoff, resonance, (i + 1) * step), sampleRate), 2 * step);
    for (std::int32_t j = 2 * i * step; j < 2 * (i + 1) * step; ++j) {
      for (std::int32_t ch = 0; ch < kLadderChannels; ++ch) {
        for (std::int32_t n = 2 * j; n < 2 * j + 2; ++n) {
          const double y = solveSample(channels[ch], ramps.current, upsampled4.channel(ch)[n], iterations);
          processed4.channel(ch)[n] = static_cast<float>(4.0 * y);
        }
      }
      ramps.advance();
    }
  }

  const float* const processedQuadrupled[kLadderChannels] = {processed4.channel(0), processed4.channel(1)};
  float* const processedDoubled[kLadderChannels] = {processed2.channel(0), processed2.channel(1)};
  decimator.decimateFir2x(processedQuadrupled, processedDoubled, 2 * frames);
  downsample2x(downsampler, processed2, output, frames);
  setNow = false;
}

}  // namespace nightjar
