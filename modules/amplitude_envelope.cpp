// Amplitude envelope: ramped gain per control step and the voice-finished test.
#include "modules/amplitude_envelope.h"

#include "dsp/numeric.h"

namespace nightjar {

namespace {
// 10^-3.6, about -72 dB: below this a released voice counts as silent.
constexpr float kFinishedLevel = 0.00025118864f;
}  // namespace

void setEnvelopeSetting(EnvelopeSettings& settings, std::int32_t number, float value) {
  switch (number) {
    case kCurveParameter: settings.curveMode = static_cast<std::int32_t>(value); break;
    case kReleaseModeParameter: settings.releaseMode = static_cast<std::int32_t>(value); break;
    case kHoldAndSlopeParameter: settings.holdAndSlopeOff = static_cast<std::int32_t>(value); break;
    case kDelaysParameter: settings.delaysOff = static_cast<std::int32_t>(value); break;
    case kAttackParameter: settings.attackTime = value; break;
    case kDecayParameter: settings.decayTime = value; break;
    case kSustainParameter: settings.sustainLevel = value; break;
    case kReleaseParameter: settings.releaseTime = value; break;
    case kSustainSlopeParameter: settings.sustainSlope = value; break;
    case kHoldParameter: settings.holdTime = value; break;
    case kAttackShapeParameter: settings.attackShape = value; break;
    case kDecayShapeParameter: settings.decayShape = value; break;
    case kReleaseShapeParameter: settings.releaseShape = value; break;
    case kDelayParameter: settings.delayTime = value; break;
    case kReleaseDelayParameter: settings.releaseDelay = value; break;
    default: break;
  }
}

AmpEnvelopeModule::AmpEnvelopeModule(const ModulePlace& place) : Module(place, 1, 1, 0) {}

void AmpEnvelopeModule::setParameter(std::int32_t number, float value) {
  setEnvelopeSetting(pending, number, number == kSustainParameter ? dbToGain(value) : value);
}

void AmpEnvelopeModule::noteOn(float pitch, std::int32_t velocity) {
  Module::noteOn(pitch, velocity);
  shape.envelopeStart(pending);
  gain = 0.0f;
}

void AmpEnvelopeModule::noteOff() { shape.envelopeRelease(); }

void AmpEnvelopeModule::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  shape.sampleRate = rate;
}

void AmpEnvelopeModule::process(std::int32_t frames) {
  SignalBlock& output = *outputBlock(0);
  const SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    output.clear();
    return;
  }
  // The graph may hand this module its input block as output.
  if (input != &output) input->copyTo(output);

  const std::int32_t step = chooseControlStep(shape.envelopeControlRate(frames), sampleRate(), frames);
  const std::int32_t count = frames / step;
  const float stepTime = static_cast<float>(step) / shape.sampleRate;
  float* left = output.channel(0);
  float* right = output.channel(1);
  // Exact at every step's end, linear from sample to sample in between.
  float level = gain;
  for (std::int32_t s = 0, frame = 0; s < count; ++s) {
    const float target = shape.envelopeLevelAt(shape.time + stepTime);
    const float increment = (target - level) / static_cast<float>(step);
    std::int32_t j = 0;
    if (increment == 0.0f) {
      // A steady level. Adding the zero step changes nothing after the first
      // sample (it only turns a -0 into +0), so the rest of the step can be
      // scaled without the running sum.
      left[frame] *= level;
      right[frame] *= level;
      level += increment;
      ++frame;
      const std::int32_t end = frame + step - 1;
      for (; frame < end; ++frame) {
        left[frame] *= level;
        right[frame] *= level;
      }
      j = step;
    }
    for (; j < step; ++j, ++frame) {
      const float g = level;
      level += increment;
      left[frame] *= g;
      right[frame] *= g;
    }
    gainStep = increment;
    shape.time += stepTime;
  }
  gain = level;
}

bool AmpEnvelopeModule::isActive(bool remember) {
  if (rememberedActive()) return true;
  if (!inputConnected(0) || !inputModule(0)->isActive(remember) || !remember) return false;
  const bool finished = !shape.started || (shape.released && shape.time > shape.releaseBegin &&
                                           shape.envelopeLevelAt(shape.time) < kFinishedLevel);
  if (!finished) rememberActive();
  return !finished;
}

}  // namespace nightjar
