// Two-band shelving equalizer (a low and a high shelf) run at twice the sample rate.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/halfband_filter.h"
#include "framework/module.h"
#include "platform/audio_format.h"

namespace nightjar {

class ShelvingEq : public Module {
 public:
  explicit ShelvingEq(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }

 private:
  // Designs both shelves for base-rate frame `frame` into `sections` (the
  // chain's current or target set).
  void designShelves(std::int32_t frame, BiquadSection* sections) const;

  float lowGainDb = 0.0f;
  float highGainDb = 0.0f;
  float lowFrequency = 0.0f;   // Hz
  float highFrequency = 0.0f;  // Hz
  SignalBlock doubled{kChannels, 2 * kBlockFrames};
  HalfbandFilter up;
  HalfbandFilter down;
  BiquadChain chain;
  bool needsReset = true;
};

}  // namespace nightjar
