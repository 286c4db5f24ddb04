// Module type 1: a stereo filter with 24 types served by three cores (the
// Butterworth cascade, the ladder and the log-domain ladder), its cutoff
// following the played note in voice graphs.
#pragma once

#include <cstdint>

#include "dsp/cascade_filter.h"
#include "dsp/last_result.h"
#include "framework/module.h"
#include "modules/ladder_filter.h"

namespace nightjar {

class FilterModule : public Module {
 public:
  // Parameter numbers, as setParameter receives them.
  enum Parameter : std::int32_t {
    kFilterTypeParameter = 1,
    kCutoffParameter,     // note number; in a voice graph semitones above the note
    kResonanceParameter,  // 0..1
    kPeakWidthParameter,  // 0 narrow .. 1 broad
    kBandwidthParameter,  // octaves 0..10
  };

  explicit FilterModule(const ModulePlace& place);

  void process(std::int32_t frames) override;
  void setParameter(std::int32_t number, float value) override;
  void noteOn(float pitch, std::int32_t velocity) override;
  void setSampleRate(float rate) override;
  bool isActive(bool remember) override;

 private:
  // What the cascade is designed from at one position of the block.
  struct CascadeSetting {
    double cutoffHz;
    double bandpassOctaves;
    double peakDb;
    double peakWidth;
    double outputGain;  // takes back the level the resonant peak adds
  };

  void selectFilterType(float value);
  CascadeSetting cascadeSettingAt(std::int32_t position, const SignalBlock* pitch);
  void designCascade(BiquadSection* sections, const CascadeSetting& setting);
  void runCascade(const SignalBlock& input, SignalBlock& output, ControlResolution resolution,
                  const SignalBlock* pitch);

  bool tracksPitch;
  LadderFilter ladder;
  LogLadderFilter logLadder;
  CascadeFilter cascade;
  Ramp cascadeGain;
  // The cascade's designs for up to kCascadeStretches control steps, run
  // through the chain together, and their output gains.
  static constexpr std::int32_t kCascadeStretches = 8;
  BiquadSectionSet stretchTargets[kCascadeStretches];
  float stretchGains[kCascadeStretches] = {};
  // Settings are read every few frames; most keep the note and the peak.
  LastResult<double> noteFrequencies;
  LastResult<double> peakRises;
  float lastCutoff = 0.0f;
  float lastBandwidth = 0.0f;
  float lastResonance = 0.0f;
  float lastPeakWidth = 0.0f;
  std::int32_t core = 0;  // 0 cascade, 1 ladder, 2 log-domain ladder, other: none
};

}  // namespace nightjar
