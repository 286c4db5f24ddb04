#include "modules/gain_mixer.h"

#include "dsp/elementary_functions.h"

namespace nightjar {

namespace {
float gainAt(const ParameterSlot& slot, std::int32_t position, float gainDb) {
  return math::pow(10.0f, (slot.modulationAt(position, true) + gainDb) * 0.05f);
}
}  // namespace

GainMixer::GainMixer(const ModulePlace& place, std::int32_t usedInputs)
    : Module(place, 1, usedInputs, kGains), usedInputs_(usedInputs) {
  // The output is cleared before the inputs are read, so it must never be an input's block.
  keepOutputsApartFromInputs();
}

void GainMixer::setParameter(std::int32_t number, float value) {
  if (number < 1 || number > kGains) return;
  smoothParameterChange(number - 1, value, gainDb_[number - 1]);
  gainDb_[number - 1] = value;
}

bool GainMixer::isActive(bool remember) {
  if (rememberedActive()) return true;
  for (std::int32_t i = 0; i < usedInputs_; ++i)
    if (inputConnected(i) && inputModule(i)->isActive(remember)) rememberActive();
  return rememberedActive();
}

void GainMixer::process(std::int32_t frames) {
  advanceSmoothing(frames);
  if (!isMarked()) return;
  SignalBlock& output = *outputBlock(0);
  output.clear();
  float* const out[] = {output.channel(0), output.channel(1)};
  for (std::int32_t i = 0; i < usedInputs_; ++i) {
    const SignalBlock* input = inputBlock(i);
    if (input == nullptr) continue;
    const float* const in[] = {input->channel(0), input->channel(1)};
    const ParameterSlot& slot = parameterSlot(i);
    const ControlResolution resolution = slot.finestControl(frames);
    // Both channels follow one gain ramp.
    float gain = gainAt(slot, 0, gainDb_[i]);
    for (std::int32_t k = 0; k < resolution.count; ++k) {
      const std::int32_t start = k * resolution.step;
      const std::int32_t end = start + resolution.step;
      const float endGain = gainAt(slot, end, gainDb_[i]);
      const float increment = (endGain - gain) / static_cast<float>(resolution.step);
      if (increment == 0.0f) {
        // A steady gain: a power of ten is never -0, so adding the zero
        // increment would leave it as it is.
        for (int c = 0; c < 2; ++c)
          for (std::int32_t j = start; j < end; ++j) out[c][j] = out[c][j] + gain * in[c][j];
        continue;
      }
      for (std::int32_t j = start; j < end; ++j) {
        out[0][j] = out[0][j] + gain * in[0][j];
        out[1][j] = out[1][j] + gain * in[1][j];
        gain = gain + increment;
      }
    }
  }
}

}  // namespace nightjar
