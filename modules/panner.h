// Stereo panner: places a signal between the outputs with one of five pan laws.
#pragma once

#include <cstdint>

#include "framework/module.h"

namespace nightjar {

class Panner : public Module {
 public:
  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kPanParameter = 1,
    kCentreLevelParameter,
  };

  explicit Panner(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }

 private:
  // Gain of a channel (0 left, 1 right) at a frame of the current block.
  float panGain(int channel, std::int32_t frame) const;

  float pan = 0.0f;  // 0 hard left, 0.5 centre, 1 hard right
  std::int32_t panLaw = 0;
  float lawCurve = 0.0f;
  Ramp gainRamps[2];
  bool needsReset = true;
  // Zero until a law is chosen, which keeps the module silent until then.
  float centreNorm = 0.0f;
};

}  // namespace nightjar
