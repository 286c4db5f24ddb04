// Module type 17: a low-frequency oscillator writing a control-rate block,
// at a free rate or one tied to the song tempo, modulated at three inputs.
#pragma once

#include <cstdint>

#include "framework/module.h"

namespace nightjar {

class Lfo : public Module {
 public:
  static constexpr std::int32_t kShapeCount = 9;

  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kShapeParameter = 1,
    kSyncParameter,
    kRateParameter,
    kAmplitudeParameter,
    kPhaseParameter,
    kRateModParameter,
    kAmplitudeModParameter,
    kPhaseModParameter,
  };

  // Inputs: 0 adds to the rate, 1 scales the amplitude, 2 shifts the phase.
  explicit Lfo(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  // A voice's LFO starts every note at phase 0.
  void noteOn(float pitch, std::int32_t velocity) override;

  std::int32_t shape =
      0;  // 0 cosine, 1 triangle, 2 ramp up, 3 ramp down, 4 pulse, 5 inverted pulse, 6..8 shaper curves
  std::int32_t syncIndex = 0;  // 0: free rate, else a note length of the song tempo
  float rate = 0.0f;           // Hz
  float amplitude = 0.0f;
  float phaseOffset = 0.0f;    // radians
  float rateModDepth = 0.0f;   // Hz per unit of input 0
  float ampModDepth = 0.0f;    // share of the amplitude that input 1 controls
  float phaseModDepth = 0.0f;  // cycles per unit of input 2
  float phase = 0.0f;          // radians, 0 .. 2 pi

 private:
  float frequency() const;
  // Control values per second this block needs: more where the wave has a
  // corner or a jump inside it, never fewer than its modulating sources.
  float chooseControlRate(float frequencyHz, std::int32_t frames) const;
  // The output at frame `position` for the current phase.
  float outputAt(std::int32_t position) const;
};

}  // namespace nightjar
