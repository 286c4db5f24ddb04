// The multimode filter's two ladder cores: a four-pole zero-delay-feedback
// ladder at twice the sample rate with 14 output mixes, and a log-domain
// ladder at four times the rate solved by fixed-point iteration.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/fir_resampler.h"
#include "dsp/halfband_filter.h"
#include "framework/parameter_slot.h"
#include "framework/signal_block.h"
#include "platform/audio_format.h"

namespace nightjar {

inline constexpr std::int32_t kLadderChannels = 2;
inline constexpr std::int32_t kLadderStages = 4;
// Frames of the module's blocks; the cores' work blocks hold this at 2x and 4x.
inline constexpr std::int32_t kLadderMaxFrames = kBlockFrames;

// What a ladder core reads while it runs a block: the cutoff's and the
// resonance's parameter slots, and the voice's pitch when the filter follows it.
struct LadderControls {
  const ParameterSlot& cutoff;
  const ParameterSlot& resonance;
  const SignalBlock* pitch;  // null: the cutoff is an absolute note
  ControlResolution resolution;
};

// Coefficients that move linearly, in double precision, across a control
// sub-block of the core's internal rate.
template <std::size_t Count>
struct CoefficientRamps {
  void set(const std::array<double, Count>& values) { current = values; }
  void glide(const std::array<double, Count>& values, std::int32_t frames) {
    for (std::size_t i = 0; i < Count; ++i) increment[i] = (values[i] - current[i]) / frames;
  }
  void advance() {
    for (std::size_t i = 0; i < Count; ++i) current[i] += increment[i];
  }

  std::array<double, Count> current{};
  std::array<double, Count> increment{};
};

// The cutoff frequency in Hz (20 .. 20000) and the feedback amount (0..1)
// a ladder uses at `position` of the block.
struct LadderSetting {
  double cutoffHz;
  double feedback;
};

class LadderFilter {
 public:
  // The coefficients the per-sample loop reads, with a = 1 + g.
  enum Coefficient : std::size_t {
    kG,
    kInvOnePlusG,
    kOnePlusGCubed,
    kGOnePlusGSquared,
    kGSquaredOnePlusG,
    kGCubed,
    kGFourth,
    kFeedbackDenominator,  // 4 k g^4 + a^4
    kFeedback,             // k
    kCoefficientCount
  };
  using Coefficients = std::array<double, kCoefficientCount>;

  LadderFilter();
  LadderFilter(const LadderFilter&) = delete;
  LadderFilter& operator=(const LadderFilter&) = delete;

  // Chooses the output mix for filter types 9..22 (other types keep the
  // mix), then resets.
  void setFilterType(std::int32_t type);
  void reset();
  void process(SignalBlock& input, SignalBlock& output, std::int32_t frames, const LadderControls& controls);

  static Coefficients coefficientsFor(const LadderSetting& setting, double sampleRate);

  double sampleRate = 0.0;
  double cutoff = 0.0;     // note number
  double resonance = 0.0;  // 0..1

 private:
  SignalBlock upsampled{kLadderChannels, 2 * kLadderMaxFrames};
  SignalBlock processed{kLadderChannels, 2 * kLadderMaxFrames};
  bool setNow = true;  // the next block sets its coefficients at once
  HalfbandFilter upsampler;
  HalfbandFilter downsampler;
  double stage[kLadderChannels][kLadderStages] = {};
  CoefficientRamps<kCoefficientCount> ramps;
  // Weights of the ladder's input and of its four stage outputs.
  std::array<double, kLadderStages + 1> mix{};
};

// The per-channel state of the log-domain ladder.
struct LogLadderState {
  double stage[kLadderStages] = {};
  double lastOutput = 0.0;  // the first estimate for the next sample
  double inputHighpass = 0.0;
  double feedbackHighpass = 0.0;
};

class LogLadderFilter {
 public:
  enum Coefficient : std::size_t {
    kG,
    kGInput,
    kGFeedback,
    kInvOnePlusG,
    kInvOnePlusGInput,
    kInvOnePlusGFeedback,
    kFeedback,
    kCoefficientCount
  };
  using Coefficients = std::array<double, kCoefficientCount>;
  static constexpr std::int32_t kMaxIterations = 50;

  LogLadderFilter();
  LogLadderFilter(const LogLadderFilter&) = delete;
  LogLadderFilter& operator=(const LogLadderFilter&) = delete;

  void reset();
  void process(SignalBlock& input, SignalBlock& output, std::int32_t frames, const LadderControls& controls);

  static Coefficients coefficientsFor(const LadderSetting& setting, double sampleRate);

  // One sample at four times the rate: solves the ladder's implicit feedback
  // loop by iteration from the previous output, updates the state and
  // returns the output (within -0.25 .. 0.25). `iterations` tells how many
  // rounds it took.
  static double solveSample(LogLadderState& state, const Coefficients& coefficients, double input,
                            std::int32_t& iterations);

  double sampleRate = 0.0;
  double cutoff = 0.0;
  double resonance = 0.0;

 private:
  SignalBlock upsampled{kLadderChannels, 2 * kLadderMaxFrames};
  SignalBlock upsampled4{kLadderChannels, 4 * kLadderMaxFrames};
  SignalBlock processed4{kLadderChannels, 4 * kLadderMaxFrames};
  SignalBlock processed2{kLadderChannels, 2 * kLadderMaxFrames};
  bool setNow = true;  // the next block sets its coefficients at once
  HalfbandFilter upsampler;
  HalfbandFilter downsampler;
  FirResampler2x interpolator{2 * kLadderMaxFrames};
  FirResampler2x decimator{4 * kLadderMaxFrames};
  LogLadderState channels[kLadderChannels];
  CoefficientRamps<kCoefficientCount> ramps;
};

}  // namespace nightjar
