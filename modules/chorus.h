// Chorus: up to four modulated read taps per channel into a short delay line.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/module.h"
#include "platform/audio_format.h"

namespace nightjar {

class Chorus : public Module {
 public:
  static constexpr std::int32_t kMaxTaps = 4;

  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kTapsParameter = 1,
    kBaseDelayParameter,
    kDepthParameter,
    kRateParameter,
    kTapSpreadParameter,
    kStereoOffsetParameter,
    kNoiseDepthParameter,
    kDryParameter,
    kWetParameter,
    kNoiseFrequencyParameter,
    kNoisePersistenceParameter,
  };

  explicit Chorus(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  void setSampleRate(float rate) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }
  float ownTailTime() override;

 private:
  // Stores the LFO phase at each sub-block start of this block.
  void advanceLfo(const ControlResolution& control, std::int32_t frames);
  // Sets the gains and every tap's read position for frame `frame` of the
  // block: at once with `reset`, else as glides over `length` frames.
  void computeTaps(std::int32_t frame, std::int32_t length, bool reset);
  // Gives one channel of the output: the dry signal plus the taps.
  void renderChannel(int channel, const ControlResolution& control, std::int32_t frames);

  std::int32_t tapCount = 0;
  float baseDelay = 0.0f;         // seconds
  float lfoDepth = 0.0f;          // seconds
  float lfoRate = 0.0f;           // Hz
  float tapSpread = 0.0f;         // LFO cycles the taps' phases are spread over
  float stereoOffset = 0.0f;      // in taps: left -1 x, right +1 x
  float noiseDepth = 0.0f;        // seconds
  float noiseFrequency = 0.0f;    // per second of song time
  float noisePersistence = 0.0f;  // amplitude factor from one noise octave to the next
  float dryDb = 0.0f;
  float wetDb = 0.0f;
  Ramp wetRamp;
  Ramp dryRamp;
  Ramp taps[2][kMaxTaps];  // read positions in delay-line frames
  std::unique_ptr<SignalBlock> delayLine;
  // A control-rate block: the LFO phase (radians) at each sub-block start,
  // and at the block end as its endValue.
  SignalBlock lfoPhase{2, kBlockFrames};
  std::int32_t lineLength = 0;
  std::int32_t lineMask = 0;
  std::int32_t writePos = 0;
  bool needsReset = true;
};

}  // namespace nightjar
