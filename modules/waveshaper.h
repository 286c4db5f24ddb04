// Waveshaper: drive, one of three memoryless curves and output gain, run at
// four times the sample rate.
#pragma once

#include <cstdint>

#include "dsp/halfband_filter.h"
#include "framework/module.h"
#include "platform/audio_format.h"

namespace nightjar {

class Waveshaper : public Module {
 public:
  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kShapeParameter = 1,
    kDriveParameter,
    kOutputParameter,
    kHardnessParameter,
  };

  explicit Waveshaper(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }

 private:
  // Sets the ramps for base-rate frame `frame`: at once with `reset`, else as
  // glides over `length` oversampled frames.
  void shaperTargets(std::int32_t frame, std::int32_t length, bool reset);
  // Shapes the four-times block in place with `curve`(x, k), both lanes of
  // four consecutive samples of a channel.
  template <class Curve>
  void shapeQuadrupled(Curve curve, const ControlResolution& control, std::int32_t frames);

  std::int32_t shape = 0;  // 0 tanh, 1 rational curve, 2 hard clip
  float driveDb = 0.0f;
  float outputDb = 0.0f;
  float hardness = 0.0f;  // 0..1
  bool wasConnected = false;
  Ramp driveRamp;   // linear gain
  Ramp outputRamp;  // linear gain
  Ramp curveRamp;   // the rational curve's constant k
  bool needsReset = true;
  SignalBlock doubled{kChannels, 2 * kBlockFrames};
  SignalBlock quadrupled{kChannels, 4 * kBlockFrames};
  HalfbandFilter up1, up2, down1, down2;
};

}  // namespace nightjar
