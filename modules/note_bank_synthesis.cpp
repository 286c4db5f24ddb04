// Note-bank table synthesis: harmonic spreading, random phases, one inverse FFT.
#include "modules/note_bank_synthesis.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"
#include "dsp/random.h"
#include "modules/harmonic_program.h"
#include "modules/wavetable_bank.h"

namespace nightjar {

namespace {

constexpr float kSemitone = 0.0833333358f;  // 1/12 in single precision
// The rate whose period in samples sets a note table's period: twice the
// playback rate, since the oscillator reads its tables at 2x.
constexpr float kPeriodRate = 88200.0f;
constexpr std::int32_t kLongestPeriod = 1024;

float phaseTables[kPhaseTableCount][kNoteTableLength];

// The profile bins a band from lo to hi touches, limited to the profile; false
// when the band lies wholly outside it (or is not a number).
bool bandBins(float lo, float hi, std::int32_t& first, std::int32_t& last) {
  constexpr float kTop = static_cast<float>(kProfileLength - 1);
  if (!(hi >= 0.0f && lo <= kTop)) return false;
  first = static_cast<std::int32_t>(math::floor(std::clamp(lo, 0.0f, kTop)));
  last = static_cast<std::int32_t>(math::ceil(std::clamp(hi, 0.0f, kTop)));
  return true;
}

float gaussian(std::int32_t bin, float centre, float width) {
  const float distance = static_cast<float>(bin) - centre;
  return math::exp(-(distance * distance) / (2.0f * width * width));
}

void addGaussian(float* profile, float amplitude, float centre, float width) {
  std::int32_t first, last;
  if (!bandBins(centre - 3.0f * width, centre + 3.0f * width, first, last)) return;
  for (std::int32_t i = first; i <= last; ++i) profile[i] += amplitude / width * gaussian(i, centre, width);
}

// A band that collapses to one bin takes the whole amplitude there.
void addRectangle(float* profile, float amplitude, float centre, float width) {
  std::int32_t first, last;
  if (!bandBins(centre - width, centre + width, first, last)) return;
  const float level = amplitude / static_cast<float>(std::max(last - first, 1));
  for (std::int32_t i = first; i <= last; ++i) profile[i] += level;
}

// The complement of a gaussian, normalised to the amplitude: energy on both
// flanks of the centre, none at it.
void addRing(float* profile, float amplitude, float centre, float width) {
  std::int32_t first, last;
  if (!bandBins(centre - 3.0f * width, centre + 3.0f * width, first, last)) return;
  float sum = 0.0f;
  for (std::int32_t i = first; i <= last; ++i) sum += 1.0f - gaussian(i, centre, width);
  if (!(sum > 0.0001f)) return;
  for (std::int32_t i = first; i <= last; ++i) profile[i] += amplitude / sum * (1.0f - gaussian(i, centre, width));
}

void addSingleBin(float* profile, float amplitude, float centre, float) {
  if (!(centre > -1.0f && centre < static_cast<float>(kProfileLength))) return;
  profile[static_cast<std::int32_t>(centre)] += amplitude;
}

using ProfileShapeFunction = void (*)(float*, float, float, float);
constexpr ProfileShapeFunction kProfileShapes[] = {addGaussian, addRectangle, addRing, addSingleBin};

void fillPhaseTables() {
  RandomState random{0xFE508B3Au};
  const auto draw = [&] { return static_cast<float>((nextRandom(random) + 1.0f) * 0.5f * 6.283185307179586); };
  for (float& phase : phaseTables[0]) phase = draw();
  // Each table's odd entries repeat the first half of the one before, so a
  // harmonic keeps its phase in every note, whatever the table's spacing.
  for (std::int32_t t = 1; t < kPhaseTableCount; ++t) {
    for (std::int32_t j = kNoteTableLength / 2 - 1; j >= 0; --j) {
      phaseTables[t][2 * j + 1] = phaseTables[t - 1][j];
      phaseTables[t][2 * j] = draw();
    }
  }
}

}  // namespace

void buildPhaseTables() {
  // The first caller builds them; a caller on another thread meanwhile waits.
  static const bool built = [] {
    fillPhaseTables();
    return true;
  }();
  (void)built;
}

const float* phaseTable(std::int32_t t) { return phaseTables[t]; }

float noteFrequency(std::int32_t note) { return 440.0f * math::pow(2.0f, static_cast<float>(note - 69) * kSemitone); }

NoteTableLayout noteTableLayout(std::int32_t note) {
  const std::int32_t exponent = math::ilogb(kPeriodRate / noteFrequency(note));
  const std::int32_t period = std::min(std::int32_t{1} << exponent, kLongestPeriod);
  return {period, kNoteTableLength / period, std::max(10 - exponent, 0)};
}

HarmonicSpreader::HarmonicSpreader() {
  buildPhaseTables();
  profile.init(kProfileLength);
}

void HarmonicSpreader::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kProfileShapeParameter: shape = static_cast<std::int32_t>(value); break;
    case kBandwidthParameter: bandwidthScale = value; break;
    case kBandwidthExponentParameter: bandwidthExponent = value; break;
    case kNoteScalingParameter: noteScaling = value; break;
    case kLogHarmonicsParameter: logHarmonics = static_cast<std::int32_t>(value); break;
    case kHarmonicDetuneParameter: detuneAmount = value; break;
    case kHarmonicDetuneExponentParameter: detuneExponent = value; break;
    case kSeedParameter: seed = static_cast<std::int32_t>(value); break;
    case kStretchParameter: stretch = value; break;
    default: break;
  }
}

void HarmonicSpreader::computeNoteTable(Wavetable& table, const Spectrum& source, float level, BinArray& bins,
                                        float* work) {
  const std::int32_t note = table.index;
  const NoteTableLayout layout = noteTableLayout(note);
  std::copy_n(phaseTable(layout.phaseTable), kProfileLength, profile.phases.begin());
  spread(source, std::min(layout.period, source.count), layout.cycles, noteFrequency(note), note);
  polarToBins(profile, bins);
  binsToWaveform(bins, work, kNoteTableLength);
  table.cycles = layout.cycles;
  table.period = layout.period;
  table.store(work, normalisingScale(work, kNoteTableLength, level));
}

void HarmonicSpreader::spread(const Spectrum& source, std::int32_t harmonics, std::int32_t binsPerHarmonic,
                              float fundamental, std::int32_t note) {
  std::fill(profile.amplitudes.begin(), profile.amplitudes.end(), 0.0f);
  if (shape < 0 || shape >= static_cast<std::int32_t>(std::size(kProfileShapes))) return;
  const ProfileShapeFunction addBand = kProfileShapes[shape];
  RandomState random;
  deriveSeed(random.seed, seed);

  // The bandwidth grows by a factor of base per octave of the note, from 1 at note 48.
  const float base = noteScaling + 1.0f;
  const float noteFactor = math::pow(base, static_cast<float>(note - 64) * kSemitone) / math::pow(base, -1.33333337f);
  // Narrows the bands step by step from each C to the B above it.
  const float withinOctave = math::pow(2.0f, static_cast<float>(note % 12) * kSemitone);
  const std::int32_t count = std::min(harmonics, source.count);
  for (std::int32_t h = 1; h <= count; ++h) {
    const float amplitude = source.amplitudes[h - 1];
    if (!(amplitude > 0.0f)) continue;
    const float octaves = log2Of(static_cast<float>(h)) + 1.0f;
    const float harmonicTerm = logHarmonics != 0 ? octaves : static_cast<float>(h);
    const float width = noteFactor * (1.0f / fundamental) / withinOctave * math::pow(harmonicTerm, bandwidthExponent) *
                            bandwidthScale * static_cast<float>(binsPerHarmonic) +
                        0.5f;
    const float deviate = normalDeviate(random);
    const float centre = (math::pow(octaves, detuneExponent) * deviate * detuneAmount + 1.0f) *
                             ((octaves - 1.0f) * stretch + 1.0f) * static_cast<float>(h * binsPerHarmonic) -
                         1.0f;
    addBand(profile.amplitudes.data(), amplitude, centre, width);
  }
}

}  // namespace nightjar
