// The multimode filter module: parameters, core selection and the cascade
// core's per-sub-block design with gliding coefficients and output gain.
#include "modules/multimode_filter.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"

namespace nightjar {

namespace {

// The slots the modulated parameters use.
constexpr std::int32_t kCutoffSlot = 0;
constexpr std::int32_t kBandwidthSlot = 1;
constexpr std::int32_t kResonanceSlot = 2;
constexpr std::int32_t kPeakWidthSlot = 3;

constexpr std::int32_t kCascadeCore = 0;
constexpr std::int32_t kLadderCore = 1;
constexpr std::int32_t kLogLadderCore = 2;
constexpr std::int32_t kLastCascadeType = 8;
constexpr std::int32_t kLastLadderType = 22;
constexpr std::int32_t kLogLadderType = 23;

constexpr double kHighestCutoffOffset = 96.0;  // semitones above the note
constexpr double kMaxBandpassOctaves = 10.0;
constexpr double kMaxPeakDb = 60.0;

double clamped(double value, double lowest, double highest) {
  return value < lowest ? lowest : minDouble(value, highest);
}

}  // namespace

FilterModule::FilterModule(const ModulePlace& place)
    : Module(place, 1, 1, 4), tracksPitch(place.voice != nullptr), cascade(tracksPitch, true) {}

void FilterModule::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kFilterTypeParameter: selectFilterType(value); break;
    case kCutoffParameter:
      smoothParameterChange(kCutoffSlot, value, lastCutoff);
      lastCutoff = value;
      cascade.cutoff = ladder.cutoff = logLadder.cutoff = value;
      break;
    case kResonanceParameter:
      smoothParameterChange(kResonanceSlot, value, lastResonance);
      lastResonance = value;
      cascade.resonance = ladder.resonance = logLadder.resonance = value;
      break;
    case kPeakWidthParameter:
      smoothParameterChange(kPeakWidthSlot, value, lastPeakWidth);
      lastPeakWidth = value;
      cascade.peakWidth = value;
      break;
    case kBandwidthParameter:
      smoothParameterChange(kBandwidthSlot, value, lastBandwidth);
      lastBandwidth = value;
      cascade.bandwidth = value;
      break;
    default: break;
  }
}

void FilterModule::selectFilterType(float value) {
  const auto type = static_cast<std::int32_t>(value);  // truncated: 2.7 is type 2, -0.5 type 0
  if (type < 0 || type > kLogLadderType) {
    core = type;  // no core: the output is left as it is
    return;
  }
  if (type <= kLastCascadeType) {
    core = kCascadeCore;
    cascade.response = static_cast<CascadeResponse>(type / 3);
    cascade.slope = static_cast<CascadeSlope>(type % 3);
    cascade.reset();
  } else {
    core = type <= kLastLadderType ? kLadderCore : kLogLadderCore;
  }
  // Every type change restarts the ladder; its mix changes for types 9..22 only.
  ladder.setFilterType(type);
}

void FilterModule::noteOn(float, std::int32_t) {
  // Each note starts from silence; the parameters' smoothing carries on.
  ladder.reset();
  logLadder.reset();
  cascade.reset();
}

void FilterModule::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  ladder.sampleRate = rate;
  logLadder.sampleRate = rate;
  cascade.setSampleRate(rate);
}

bool FilterModule::isActive(bool remember) { return followInputActivity(remember); }

void FilterModule::process(std::int32_t frames) {
  advanceSmoothing(frames);
  if (!isMarked()) return;
  SignalBlock& output = *outputBlock(0);
  SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    output.clear();
    return;
  }
  input->addDenormalNoise();

  const ControlResolution resolution = finestControl(frames);
  const SignalBlock* pitch = tracksPitch ? &voice()->pitchSignal : nullptr;
  // The ladders read their resonance from the resonance's own slot.
  const LadderControls controls{parameterSlot(kCutoffSlot), parameterSlot(kResonanceSlot), pitch, resolution};
  switch (core) {
    case kCascadeCore: runCascade(*input, output, resolution, pitch); break;
    case kLadderCore: ladder.process(*input, output, frames, controls); break;
    case kLogLadderCore: logLadder.process(*input, output, frames, controls); break;
    default: break;
  }
}

FilterModule::CascadeSetting FilterModule::cascadeSettingAt(std::int32_t position, const SignalBlock* pitch) {
  double offset = parameterSlot(kCutoffSlot).modulationAt(position, true) + cascade.cutoff;
  double note = offset;
  if (cascade.tracksPitch) {
    offset = clamped(offset, 0.0, kHighestCutoffOffset);
    note = offset + (pitch != nullptr ? pitch->valueAt(position) : 0.0);
  }
  CascadeSetting setting{};
  setting.cutoffHz =
      noteFrequencies(note, [](double n) { return 440.0 * math::pow(2.0, (n - 69.0) * 0.08333333333333333); });
  setting.bandpassOctaves =
      clamped(parameterSlot(kBandwidthSlot).modulationAt(position, true) + cascade.bandwidth, 0.0, kMaxBandpassOctaves);
  setting.peakDb =
      clamped((parameterSlot(kResonanceSlot).modulationAt(position, true) + cascade.resonance) * 60.0, 0.0, kMaxPeakDb);
  setting.peakWidth = clamped(parameterSlot(kPeakWidthSlot).modulationAt(position, true) + cascade.peakWidth, 0.0, 1.0);

  // The peak raises the level by most of its gain, a broad peak more than a
  // narrow one. In a voice the output also rises with the cutoff offset.
  const double peakRise =
      peakRises(setting.peakDb, [](double db) { return math::pow(10.0, (db * 0.8333333333333334 + 18.0) * 0.05); });
  double divisor = peakRise * (0.5 * setting.peakWidth + 0.4);
  if (cascade.tracksPitch) divisor /= 1.0 + offset * 0.08333333333333333;
  setting.outputGain = 2.0 / divisor;
  return setting;
}

void FilterModule::designCascade(BiquadSection* sections, const CascadeSetting& setting) {
  cascade.design(sections, setting.cutoffHz, setting.bandpassOctaves, setting.peakDb, setting.peakWidth);
}

void FilterModule::runCascade(const SignalBlock& input, SignalBlock& output, ControlResolution resolution,
                              const SignalBlock* pitch) {
  if (cascade.designNow) {
    const CascadeSetting setting = cascadeSettingAt(0, pitch);
    designCascade(cascade.chain.current, setting);
    cascadeGain.set(static_cast<float>(setting.outputGain));
  }
  // The designs of several control steps run through the chain in one pass.
  const auto [count, step] = resolution;
  for (std::int32_t first = 0; first < count; first += kCascadeStretches) {
    const std::int32_t stretches = std::min(kCascadeStretches, count - first);
    for (std::int32_t i = 0; i < stretches; ++i) {
      const CascadeSetting setting = cascadeSettingAt((first + i + 1) * step, pitch);
      designCascade(stretchTargets[i], setting);
      stretchGains[i] = static_cast<float>(setting.outputGain);
    }
    const std::int32_t offset = first * step;
    const float* const from[] = {input.channel(0) + offset, input.channel(1) + offset};
    float* const to[] = {output.channel(0) + offset, output.channel(1) + offset};
    processBiquadChainStretches(cascade.chain, stretchTargets, stretches, step, from, to);
    // Both channels follow the same gain ramp.
    float gain = cascadeGain.current;
    for (std::int32_t i = 0; i < stretches; ++i) {
      cascadeGain.current = gain;
      cascadeGain.glide(stretchGains[i], step);
      const float increment = cascadeGain.increment;
      std::int32_t j = i * step;
      const std::int32_t end = j + step;
      if (increment == 0.0f && j < end) {
        // A steady gain: adding the zero step changes nothing after the first
        // sample (it only turns a -0 into +0), so the rest of the stretch is
        // scaled without the running sum.
        to[0][j] *= gain;
        to[1][j] *= gain;
        gain += increment;
        for (int c = 0; c < 2; ++c)
          for (std::int32_t k = j + 1; k < end; ++k) to[c][k] *= gain;
        continue;
      }
      for (; j < end; ++j) {
        to[0][j] *= gain;
        to[1][j] *= gain;
        gain += increment;
      }
    }
    cascadeGain.current = gain;
  }
  cascade.designNow = false;
}

}  // namespace nightjar
