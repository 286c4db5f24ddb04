// Note-bank table synthesis: every harmonic of a spectrum spread into a band of
// frequency bins with fixed random phases, then one inverse FFT per note.
#pragma once

#include <cstdint>

#include "dsp/spectrum.h"

namespace nightjar {

class Wavetable;

inline constexpr std::int32_t kNoteTableLength = 65536;
inline constexpr std::int32_t kProfileLength = kNoteTableLength / 2;
inline constexpr std::int32_t kPhaseTableCount = 11;

// Generates the process-wide random phase tables the first time it is called;
// later calls return at once.
void buildPhaseTables();
// Phase table t (0..10): kNoteTableLength phases in [0, 2 pi).
const float* phaseTable(std::int32_t t);

// 440 x 2^((note - 69) / 12) in single precision.
float noteFrequency(std::int32_t note);

// How a note's table is laid out. The period is the power of two that keeps
// the fundamental near 88200 / period Hz, at most 1024 samples.
struct NoteTableLayout {
  std::int32_t period;      // samples per period
  std::int32_t cycles;      // periods in the table = bins between neighbouring harmonics
  std::int32_t phaseTable;  // which phase table the bins take their phases from
};
NoteTableLayout noteTableLayout(std::int32_t note);

enum class ProfileShape : std::int32_t { Gaussian = 0, Rectangle = 1, Ring = 2, SingleBin = 3 };

class HarmonicSpreader {
 public:
  // The oscillator's parameter numbers that reach the spreader.
  enum Parameter : std::int32_t {
    kProfileShapeParameter = 8,
    kBandwidthParameter,
    kBandwidthExponentParameter,
    kNoteScalingParameter,
    kLogHarmonicsParameter,
    kHarmonicDetuneParameter,
    kHarmonicDetuneExponentParameter,
    kSeedParameter,
    kStretchParameter,
  };

  HarmonicSpreader();
  HarmonicSpreader(const HarmonicSpreader&) = delete;
  HarmonicSpreader& operator=(const HarmonicSpreader&) = delete;

  // Oscillator parameters 8..16; other numbers are ignored.
  void setParameter(std::int32_t number, float value);

  // Writes the table of note table.index: the spread profile with its phases,
  // through `bins` and the inverse FFT into `work` (kNoteTableLength floats),
  // normalised to peak `level`.
  void computeNoteTable(Wavetable& table, const Spectrum& source, float level, BinArray& bins, float* work);

  // Fills the profile amplitudes with the bands of the first `harmonics`
  // harmonics of `source`; harmonic h is centred near bin h x binsPerHarmonic.
  void spread(const Spectrum& source, std::int32_t harmonics, std::int32_t binsPerHarmonic, float fundamental,
              std::int32_t note);

  Spectrum profile;  // entry i = frequency bin i + 1 of a note table
  float bandwidthScale = 0.0f;
  float bandwidthExponent = 0.0f;
  float noteScaling = 0.0f;
  std::int32_t logHarmonics = 0;
  float detuneAmount = 0.0f;
  float detuneExponent = 0.0f;
  std::int32_t seed = 0;
  float stretch = 0.0f;
  std::int32_t shape = 0;  // a ProfileShape; other values add nothing
};

}  // namespace nightjar
