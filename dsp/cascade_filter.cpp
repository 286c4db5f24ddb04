// Design of the Butterworth cascade: prototypes, high-pass substitution,
// bilinear transform at the wanted frequency and the resonant peak.
#include "dsp/cascade_filter.h"

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"

namespace nightjar {

namespace {

// Analog Butterworth low-pass prototype sections 1 / (1 + a1 s + s^2), and the
// first-order 1 / (1 + s). The fourth order is the product of the first two.
constexpr BiquadSection kFourthOrderFirst{1.0, 0.0, 0.0, 1.0, 0.765367, 1.0, 2};
constexpr BiquadSection kFourthOrderSecond{1.0, 0.0, 0.0, 1.0, 1.847759, 1.0, 2};
constexpr BiquadSection kSecondOrder{1.0, 0.0, 0.0, 1.0, 1.414213562, 1.0, 2};
constexpr BiquadSection kFirstOrder{1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1};

// Shapes how the peak width maps to Q: steep near the narrow end.
constexpr float kPeakWidthCurve = -0.0416666903f;

double limit(double frequency, const FrequencyRange& range) {
  return frequency < range.min ? range.min : minDouble(frequency, range.max);
}

void highpassAt(BiquadSection& section, double warp) {
  lowpassToHighpass(section);
  bilinearTransform(section, warp);
}

double bandpassHalfWidth(double octaves) { return math::pow(2.0, octaves * 0.5); }

}  // namespace

CascadeFilter::CascadeFilter(bool tracksPitch_, bool withPeak_) : tracksPitch(tracksPitch_), withPeak(withPeak_) {
  reset();
}

void CascadeFilter::reset() {
  clearBiquadChain(chain);
  designNow = true;
}

void CascadeFilter::setSampleRate(double rate) {
  sampleRate = rate;
  FrequencyRange range{20.0, 22050.0};
  const double highest = rate * 0.5 * 0.9;
  if (highest < range.max) range.max = highest;
  lowpassRange = highpassRange = peakRange = range;
  designNow = true;
}

void CascadeFilter::design(BiquadSection* sections, double cutoffHz, double bandpassOctaves, double peakDb,
                           double peakBreadth) {
  double lowpassFrequency = cutoffHz;
  double highpassFrequency = cutoffHz;
  if (response == CascadeResponse::Bandpass) {
    const double halfWidth = halfWidths(bandpassOctaves, bandpassHalfWidth);
    lowpassFrequency = cutoffHz * halfWidth;
    highpassFrequency = cutoffHz / halfWidth;
  }
  const double upper = limit(lowpassFrequency, lowpassRange) / sampleRate;
  const double lower = limit(highpassFrequency, highpassRange) / sampleRate;
  // Sections of one frequency share its factor, and an unchanged frequency
  // keeps the one from the design before.
  const auto upperWarp = [&] { return lowpassWarps(upper, prewarpFactor); };
  const auto lowerWarp = [&] { return highpassWarps(lower, prewarpFactor); };

  std::int32_t count = 0;
  if (slope == CascadeSlope::FourthOrder) {
    count = 2;
    copyBiquadCoefficients(sections[0], kFourthOrderFirst);
    copyBiquadCoefficients(sections[1], kFourthOrderSecond);
    if (response == CascadeResponse::Highpass) {
      highpassAt(sections[0], lowerWarp());
      highpassAt(sections[1], lowerWarp());
    } else {
      if (response == CascadeResponse::Bandpass) {
        count = 4;
        copyBiquadCoefficients(sections[2], kFourthOrderFirst);
        copyBiquadCoefficients(sections[3], kFourthOrderSecond);
        highpassAt(sections[2], lowerWarp());
        highpassAt(sections[3], lowerWarp());
      }
      bilinearTransform(sections[0], upperWarp());
      bilinearTransform(sections[1], upperWarp());
    }
  } else {
    count = 1;
    const BiquadSection& prototype = slope == CascadeSlope::SecondOrder ? kSecondOrder : kFirstOrder;
    copyBiquadCoefficients(sections[0], prototype);
    copyBiquadCoefficients(sections[1], prototype);
    if (response == CascadeResponse::Highpass) {
      highpassAt(sections[0], lowerWarp());
    } else {
      if (response == CascadeResponse::Bandpass) {
        count = 2;
        highpassAt(sections[1], lowerWarp());
      }
      bilinearTransform(sections[0], upperWarp());
    }
  }

  if (withPeak) {
    const double frequency = limit(cutoffHz, peakRange) / sampleRate;
    const double width = peakBreadth;
    const double curve = kPeakWidthCurve;
    const double q = 100.0 * (1.0 - width / (width + (width - 1.0) * curve)) + 1.1;
    // The peak sits at the cutoff, where a low- or high-pass turns too
    // unless the ranges limit them apart: its factor is then at hand.
    const auto peakWarp = [&] {
      if (response != CascadeResponse::Highpass && frequency == upper) return upperWarp();
      if (response != CascadeResponse::Lowpass && frequency == lower) return lowerWarp();
      return peakWarps(frequency, prewarpFactor);
    };
    peakingSection(sections[count], peakWarp(), peakLevels(peakDb, peakLevel), q);
    ++count;
  }

  for (std::int32_t i = 0; i < count; ++i) {
    BiquadSection& section = sections[i];
    const double scale = section.a0;
    // The bilinear transform leaves a0 at exactly 1, and dividing by 1
    // changes no coefficient.
    if (scale == 1.0) continue;
    section.b0 /= scale;
    section.b1 /= scale;
    section.b2 /= scale;
    section.a1 /= scale;
    section.a2 /= scale;
    section.a0 /= scale;
  }
  chain.sectionCount = count;
}

}  // namespace nightjar
