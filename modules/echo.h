// Echo: a stereo feedback delay, free or tempo-synced, with four routings and
// optional filters in the feedback path.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/cascade_filter.h"
#include "framework/module.h"

namespace nightjar {

class Echo : public Module {
 public:
  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kSyncParameter = 1,
    kTimeParameter,
    kFeedbackParameter,
    kDryParameter,
    kWetParameter,
    kRoutingParameter,
    kHighpassParameter,
    kHighpassCutoffParameter,
    kLowpassParameter,
    kLowpassCutoffParameter,
  };

  explicit Echo(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  void setSampleRate(float rate) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }
  float ownTailTime() override;

 private:
  static constexpr std::int32_t kMaxFrames = 256;  // the largest block

  // Where a read position falls in the lines: the samples on either side,
  // wrapped at the lines' power-of-two length, and the fraction between them.
  struct Tap {
    std::int32_t first, second;
    float fraction;
  };
  static float readAt(const float* line, const Tap& tap) {
    return (1.0f - tap.fraction) * line[tap.first] + tap.fraction * line[tap.second];
  }

  // The unmodulated delay time in seconds.
  float delaySeconds() const;
  // Sets the ramps for frame `frame` of the block: at once with `reset`, else
  // as glides over `length` frames.
  void feedbackTargets(std::int32_t frame, std::int32_t length, bool reset);
  void outputTargets(std::int32_t frame, std::int32_t length, bool reset);
  float readPositionAt(std::int32_t frame) const;
  // Both lines and both channels read the block at the same positions: they
  // are found once, into `taps`.
  void followReadPosition(const ControlResolution& control, std::int32_t frames);
  void writeLine(int line, const SignalBlock& input, const ControlResolution& control, std::int32_t frames);
  // Filters the block's freshly written stretch of both lines in place.
  void filterFeedback(CascadeFilter& filter, std::int32_t frames);
  void readLines(const SignalBlock& input, const ControlResolution& control, std::int32_t frames);
  void setFilterOrder(CascadeFilter& filter, bool& on, float value);

  std::int32_t syncIndex = 0;
  float delayTime = 0.0f;            // seconds, when not synced
  float feedbackDbPerSecond = 0.0f;  // negative: the echo fades
  float dryDb = 0.0f;
  float wetDb = 0.0f;
  std::int32_t routing = 0;
  bool highpassOn = false;
  bool lowpassOn = false;
  Ramp readRamp;  // read position in delay-line frames
  Tap taps[kMaxFrames];
  Ramp feedbackRamp;
  Ramp dryRamp;
  Ramp wetRamp;
  std::unique_ptr<SignalBlock> delayLine;
  std::int32_t lineLength = 0;
  std::int32_t lineMask = 0;
  std::int32_t writePos = 0;
  bool needsReset = true;
  CascadeFilter highpass{false, false};
  CascadeFilter lowpass{false, false};
};

}  // namespace nightjar
