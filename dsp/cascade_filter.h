// A two-channel Butterworth filter of second-order sections with an optional
// resonant peak, designed from analog prototypes by the bilinear transform.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/last_result.h"

namespace nightjar {

enum class CascadeResponse : std::int32_t { Lowpass = 0, Highpass = 1, Bandpass = 2 };
enum class CascadeSlope : std::int32_t { FirstOrder = 0, SecondOrder = 1, FourthOrder = 2 };

// A range of design frequencies in Hz.
struct FrequencyRange {
  double min = 20.0;
  double max = 22050.0;
};

class CascadeFilter {
 public:
  static constexpr std::int32_t kChannels = BiquadChain::kChannels;

  CascadeFilter(bool tracksPitch, bool withPeak);
  CascadeFilter(const CascadeFilter&) = delete;
  CascadeFilter& operator=(const CascadeFilter&) = delete;

  // Silences both channels and asks the owner to design its next block at
  // once. Owners call it after changing `response` or `slope`.
  void reset();
  // Design frequencies stay within 20 Hz and 90 % of the Nyquist frequency
  // (never above 22050 Hz).
  void setSampleRate(double rate);

  // Fills `sections` (the chain's current or target set) and the chain's
  // section count. cutoffHz, bandpassOctaves the band-pass width, peakDb
  // the peak's gain (0 = flat) and peakBreadth 0 (narrow) .. 1 (broad).
  void design(BiquadSection* sections, double cutoffHz, double bandpassOctaves, double peakDb, double peakBreadth);

  double sampleRate = 0.0;
  // The owner's parameter values, read by the owner.
  double cutoff = 0.0;     // note number
  double resonance = 0.0;  // 0..1
  double peakWidth = 0.0;  // 0..1
  double bandwidth = 0.0;  // octaves
  CascadeResponse response = CascadeResponse::Lowpass;
  CascadeSlope slope = CascadeSlope::FirstOrder;
  FrequencyRange lowpassRange;
  FrequencyRange highpassRange;
  FrequencyRange peakRange;
  BiquadChain chain;
  bool designNow = true;  // the next block designs its current sections at once instead of gliding
  bool tracksPitch;
  bool withPeak;

 private:
  LastResult<double> lowpassWarps;
  LastResult<double> highpassWarps;
  LastResult<double> peakWarps;
  LastResult<double> peakLevels;
  LastResult<double> halfWidths;
};

}  // namespace nightjar
