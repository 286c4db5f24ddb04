// Module type 18: a voice's note envelope as a control-rate modulation
// source, fine where a stage ends inside the block and coarse elsewhere.
#pragma once

#include <cstdint>

#include "dsp/envelope_shape.h"
#include "framework/module.h"

namespace nightjar {

class EnvelopeModule : public Module {
 public:
  explicit EnvelopeModule(const ModulePlace& place);

  // Keeps the rate it asks for in controlRate, so that an LFO it feeds
  // follows its stage ends just as finely.
  void process(std::int32_t frames) override;
  // Sustain level (7) is linear; the sustain slope (9) arrives as a factor
  // and is stored as 20 log10(value + 1) dB per second.
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  void noteOff() override;
  void setSampleRate(float rate) override;

  EnvelopeSettings pending;  // taken over at the next note start
  EnvelopeShape shape;
};

}  // namespace nightjar
