// Envelope modulator: one envelope level per control step.
#include "modules/envelope_modulator.h"

#include "dsp/elementary_functions.h"
#include "modules/amplitude_envelope.h"

namespace nightjar {

EnvelopeModule::EnvelopeModule(const ModulePlace& place) : Module(place, 1, 0, 0) {}

void EnvelopeModule::setParameter(std::int32_t number, float value) {
  // The sustain slope arrives as a linear amount and is stored as dB of value + 1: 0 gives 0 dB,
  // and 9 gives 20 dB.
  setEnvelopeSetting(pending, number, number == kSustainSlopeParameter ? 20.0f * math::log10(value + 1.0f) : value);
}

void EnvelopeModule::noteOn(float pitch, std::int32_t velocity) {
  Module::noteOn(pitch, velocity);
  // Clears any levels left from the previous note before the new envelope starts.
  outputBlock(0)->clear();
  shape.envelopeStart(pending);
}

void EnvelopeModule::noteOff() { shape.envelopeRelease(); }

void EnvelopeModule::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  shape.sampleRate = rate;
}

void EnvelopeModule::process(std::int32_t frames) {
  // The envelope picks its own control rate. The output then holds frameCount values, one per
  // controlStep frames; 32-frame steps at 48 kHz advance the envelope time about 0.67 ms each.
  setControlRate(shape.envelopeControlRate(frames));
  SignalBlock& output = *outputBlock(0);
  output.setControlRate(controlRate(), sampleRate(), frames);
  const float stepTime = static_cast<float>(output.controlStep) / shape.sampleRate;
  float* values = output.channel(0);
  // Value i is the level at the first frame of step i.
  for (std::int32_t i = 0; i < output.frameCount; ++i) {
    values[i] = shape.envelopeLevelAt(shape.time);
    shape.time += stepTime;
  }
  // The level one step past the last stored value, at the block's end.
  output.endValue = shape.envelopeLevelAt(shape.time);
}

}  // namespace nightjar
