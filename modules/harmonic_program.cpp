// The spectrum program and its operators. Arguments that would index outside
// the spectrum are clipped to it: a series or pattern that starts before the
// first harmonic keeps its alignment and only its part inside the spectrum is
// applied, and a step that would not advance makes the operator a plain copy.
#include "modules/harmonic_program.h"

#include <algorithm>
#include <cmath>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"

namespace nightjar {

namespace {

constexpr float kPi = 3.14159274f;  // pi rounded to single precision, also the ripple's period
// Lifts the ripple's angle by one full turn before the fmod, and turns the second draw of
// normalDeviate into an angle over a full circle.
constexpr float kTwoPi = 6.28318548f;
// Bumps closer than this (in harmonics) would take millions of passes.
constexpr float kNarrowestBumpSpacing = 1.0f / 64.0f;

// Truncation toward zero of an index or count argument. Values far beyond any
// spectrum are held at +-2^24 first so that index arithmetic cannot overflow.
std::int32_t truncated(float value) {
  // NaN passes through std::clamp unchanged and has no integer value, so it reads as 0.
  if (std::isnan(value)) return 0;
  // The cast truncates toward zero, so -2.7 gives -2 and 3.9 gives 3.
  return static_cast<std::int32_t>(std::clamp(value, -16777216.0f, 16777216.0f));
}

// The first index of the series start, start + stride, ... that is not negative.
std::int32_t firstInside(std::int32_t start, std::int32_t stride) {
  // Needs a positive stride; callers pass 1, 2 or 3.
  if (start >= 0) return start;
  // Rounds the distance to zero up to whole strides: start -5 and stride 2 give (5 + 1) / 2 * 2 =
  // 6, so index 1, the member of -5, -3, -1, 1 that is first inside.
  return start + (-start + stride - 1) / stride * stride;
}

// After copied, d already holds a copy of s, so an operator can add into d while reading the
// unchanged s.
struct Operands {
  const float* s;  // input amplitudes
  float* d;        // output amplitudes
  std::int32_t n;  // entries
};

// The output starts as a full copy, so an operator only edits the entries it touches; n comes from
// the input, and the output must be at least as large.
Operands copied(const Spectrum& input, Spectrum& output) {
  input.copyTo(output);
  return {input.amplitudes.data(), output.amplitudes.data(), input.count};
}

// Codes 1..3: a 1/k series every `stride` entries from A.
void addSeries(const Operands& x, std::int32_t start, std::int32_t stride, float gain) {
  // The divisor counts series members from 1 and skips by stride, so stride 2 from 0 gives gain,
  // gain / 3, gain / 5 at entries 0, 2, 4; members before entry 0 are skipped without changing the
  // divisors of the rest.
  for (std::int32_t k = firstInside(start, stride); k < x.n; k += stride)
    x.d[k] += gain / static_cast<float>(k - start + 1);
}

// Codes 5 and 6: from A on, entry A + i is cleared unless (keep) or when
// (drop) i is a multiple of C. A C that is zero or negative changes nothing.
void thinOut(const Operands& x, std::int32_t start, std::int32_t every, bool keepMultiples) {
  // Entries below A are never touched.
  if (every <= 0) return;
  for (std::int32_t k = std::max(start, 0); k < x.n; ++k) {
    // Start 2 and every 3 mark entries 2, 5, 8; keep clears the others from 2 on, drop clears
    // exactly these.
    const bool multiple = (k - start) % every == 0;
    if (multiple != keepMultiples) x.d[k] = 0.0f;
  }
}

void tiltAbove(const Operands& x, float from, float slopeDb) {
  // Each entry gets slopeDb times log2((k + 1) / (start + 1)) dB: slopeDb per doubling of the
  // harmonic number, 0 dB at the start, so from 0, entry 1 gets slopeDb and entry 3 gets twice
  // that.
  const std::int32_t start = std::max(truncated(from), 0);
  const float base = log2Of(static_cast<float>(start + 1));
  for (std::int32_t k = start; k < x.n; ++k) x.d[k] *= dbToGain((log2Of(static_cast<float>(k + 1)) - base) * slopeDb);
}

void tiltBelow(const Operands& x, float below, float slopeDb) {
  // The limit itself is not tilted; its log base is used even when the limit lies beyond the
  // spectrum.
  const std::int32_t limit = truncated(below);
  const std::int32_t end = std::min(limit, x.n);
  if (end <= 0) return;
  const float base = log2Of(static_cast<float>(limit + 1));
  // Entries below the limit gain by doublings below it: limit 3 gives entry 0 twice slopeDb, entry
  // 1 about 1.0 times.
  for (std::int32_t k = 0; k < end; ++k) x.d[k] *= dbToGain((base - log2Of(static_cast<float>(k + 1))) * slopeDb);
}

void bump(const Operands& x, float centre, float width, float gainDb) {
  for (std::int32_t k = 0; k < x.n; ++k) {
    const float distance = centre - static_cast<float>(k);
    // The full gainDb applies at the centre and fades toward 0 dB, an unchanged entry, with width
    // as the spread in harmonics.
    x.d[k] *= dbToGain(math::exp(-(distance * distance) / (2.0f * width * width)) * gainDb);
  }
}

void ripple(const Operands& x, float offset, float period, float depth) {
  // Depth 1 makes the factor sin in 0..1; depth -1 makes it 1 - sin, so the ripple is inverted
  // with the same range.
  const float floorLevel = (1.0f - depth) * 0.5f;
  for (std::int32_t k = 0; k < x.n; ++k) {
    // Each period entries advance the angle by pi, and the fmod keeps only half-sines, so period 4
    // gives entries 0..3 the sines of 0, pi/4, pi/2, 3pi/4.
    const float angle = static_cast<float>(k) * (1.0f / period) * kPi - offset + kTwoPi;
    x.d[k] *= floorLevel + depth * math::sin(math::fmod(angle, kPi));
  }
}

// Codes 17 and 18: entries from A are grouped by floor(log_b((k - A + 2) / c));
// clears either the first entry of each group or all the others.
void clearByGroup(const Operands& x, std::int32_t start, float base, float scale, bool clearStarts) {
  const float logBase = log2Of(base);
  const auto group = [&](std::int32_t k) {
    // Base 2, scale 1, start 0 give floors 1, 1, 2, 2, 2, 2, 3 for entries 0..6, so groups begin
    // at entries 0, 2 and 6.
    return math::floor(log2Of(static_cast<float>(k - start + 2) / scale) / logBase);
  };
  const std::int32_t first = std::max(start, 0);
  // When A is negative the group of the entry just before 0 is taken, so clipping does not move
  // group boundaries; otherwise -2 stands for no previous group.
  float previous = first > start ? group(first - 1) : -2.0f;
  for (std::int32_t k = first; k < x.n; ++k) {
    const float current = group(k);
    if ((current != previous) == clearStarts) x.d[k] = 0.0f;
    previous = current;
  }
}

// Codes 15 and 16: entries in [first, end) cleared with probability c.
void removeAtRandom(const Operands& x, std::int32_t first, std::int32_t end, float seed, float probability) {
  RandomState random;
  // A fresh state each call, seeded only from the argument, so the draws do not depend on earlier
  // steps; one draw is taken per entry in range.
  deriveSeed(random.seed, truncated(seed));
  for (std::int32_t k = std::max(first, 0); k < std::min(end, x.n); ++k)
    if (uniformDraw(random) < probability) x.d[k] = 0.0f;
}

using SpectrumOperator = const Spectrum& (*)(const Spectrum&, Spectrum&, float, float, float);

// Leaves the output untouched; the next step reads the input itself.
const Spectrum& pass(const Spectrum& s, Spectrum&, float, float, float) { return s; }

const Spectrum& sawtoothSeries(const Spectrum& s, Spectrum& d, float a, float b, float) {
  // a is the first entry and b the level in dB; the three series operators differ only in stride.
  addSeries(copied(s, d), truncated(a), 1, dbToGain(b));
  return d;
}

const Spectrum& everySecond(const Spectrum& s, Spectrum& d, float a, float b, float) {
  addSeries(copied(s, d), truncated(a), 2, dbToGain(b));
  return d;
}

const Spectrum& everyThird(const Spectrum& s, Spectrum& d, float a, float b, float) {
  addSeries(copied(s, d), truncated(a), 3, dbToGain(b));
  return d;
}

const Spectrum& singleHarmonic(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t k = truncated(a);
  // An index outside the spectrum leaves just the copy.
  if (k >= 0 && k < x.n) x.d[k] += dbToGain(b);
  return d;
}

const Spectrum& keepEvery(const Spectrum& s, Spectrum& d, float a, float b, float) {
  thinOut(copied(s, d), truncated(a), truncated(b), true);
  return d;
}

const Spectrum& dropEvery(const Spectrum& s, Spectrum& d, float a, float b, float) {
  thinOut(copied(s, d), truncated(a), truncated(b), false);
  return d;
}

const Spectrum& randomScale(const Spectrum& s, Spectrum& d, float a, float, float) {
  const Operands x = copied(s, d);
  RandomState random;
  deriveSeed(random.seed, truncated(a));
  // Each entry is scaled by its own draw in [0, 1).
  for (std::int32_t k = 0; k < x.n; ++k) x.d[k] *= uniformDraw(random);
  return d;
}

const Spectrum& randomLevel(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  RandomState random;
  deriveSeed(random.seed, truncated(a));
  // Each entry changes by a draw between 0 dB and b dB.
  for (std::int32_t k = 0; k < x.n; ++k) x.d[k] *= dbToGain(uniformDraw(random) * b);
  return d;
}

const Spectrum& tiltAboveOperator(const Spectrum& s, Spectrum& d, float a, float b, float) {
  tiltAbove(copied(s, d), a, b);
  return d;
}

const Spectrum& addConstant(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const float gain = dbToGain(b);
  for (std::int32_t k = std::max(truncated(a), 0); k < x.n; ++k) x.d[k] += gain;
  return d;
}

const Spectrum& addShiftedCopy(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t shift = truncated(a);
  const float gain = dbToGain(b);
  // Reads s, not d, so the added copy never feeds itself; shift 2 adds s[k - 2] at k = 2.., and
  // shift -2 adds s[k + 2] at k = 0..n - 3.
  for (std::int32_t k = std::max(shift, 0); k < std::min(x.n, x.n + shift); ++k) x.d[k] += gain * x.s[k - shift];
  return d;
}

const Spectrum& addStretchedCopy(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t stretch = truncated(a);
  if (stretch <= 0) return d;
  const float gain = dbToGain(b);
  // Stretch 2 adds s[0] to entry 2, s[1] to entry 4 and so on.
  for (std::int32_t j = 0; (j + 1) * stretch < x.n; ++j) x.d[(j + 1) * stretch] += gain * x.s[j];
  return d;
}

const Spectrum& addShiftedEchoes(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t shift = truncated(a);
  if (shift <= 0) return d;
  const float gain = dbToGain(b);
  float echoGain = 1.0f;
  // Echo m lies m shifts up at gain^m: shift 3 adds g s[j] at 3 + j, g^2 s[j] at 6 + j.
  for (std::int32_t offset = shift; offset < x.n; offset += shift) {
    echoGain *= gain;
    for (std::int32_t j = 0; j < x.n - offset; ++j) x.d[offset + j] += echoGain * x.s[j];
  }
  return d;
}

const Spectrum& addStretchedEchoes(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t stretch = truncated(a);
  if (stretch <= 0) return d;
  const float gain = dbToGain(b);
  float echoGain = 1.0f;
  for (std::int32_t spacing = stretch; spacing < x.n; spacing += stretch) {
    echoGain *= gain;
    // Echo m spreads s[j] to (j + 1) times m times stretch at gain^m.
    for (std::int32_t j = 0; (j + 1) * spacing < x.n; ++j) x.d[(j + 1) * spacing] += echoGain * x.s[j];
  }
  return d;
}

const Spectrum& randomRemovalAbove(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  const Operands x = copied(s, d);
  // Entries above A only, so A itself is kept; b seeds, c is the chance of removal.
  removeAtRandom(x, truncated(a) + 1, x.n, b, c);
  return d;
}

const Spectrum& randomRemovalBelow(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  const Operands x = copied(s, d);
  // Entries from 0 up to and including A.
  removeAtRandom(x, 0, truncated(a) + 1, b, c);
  return d;
}

const Spectrum& clearGroupStarts(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  // a is the start, b the base of the logarithm, c the scale.
  clearByGroup(copied(s, d), truncated(a), b, c, true);
  return d;
}

const Spectrum& clearAllButGroupStarts(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  clearByGroup(copied(s, d), truncated(a), b, c, false);
  return d;
}

const Spectrum& reverse(const Spectrum& s, Spectrum& d, float, float, float) {
  // Writes every entry, so no copy is needed first.
  for (std::int32_t j = 0; j < s.count; ++j) d.amplitudes[s.count - 1 - j] = s.amplitudes[j];
  return d;
}

const Spectrum& gaussianBump(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  bump(copied(s, d), a, b, c);
  return d;
}

// Entries below A mirror the start of the input, the input follows from A on;
// an entry whose source lies outside the input becomes 0.
const Spectrum& shiftWithMirror(const Spectrum& s, Spectrum& d, float a, float, float) {
  const std::int32_t shift = truncated(a);
  const std::int32_t n = s.count;
  for (std::int32_t k = 0; k < n; ++k) {
    // Shift 3 gives s[2], s[1], s[0], then s[0], s[1], ...; a negative shift reads higher entries
    // and zeroes the top ones.
    const std::int32_t from = k < shift ? shift - 1 - k : k - shift;
    d.amplitudes[k] = from >= 0 && from < n ? s.amplitudes[from] : 0.0f;
  }
  return d;
}

const Spectrum& tiltBelowOperator(const Spectrum& s, Spectrum& d, float a, float b, float) {
  tiltBelow(copied(s, d), a, b);
  return d;
}

const Spectrum& tiltBelowAndAbove(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  const Operands x = copied(s, d);
  // One slope c serves both sides: below A first, then above B, on the same output.
  tiltBelow(x, a, c);
  tiltAbove(x, b, c);
  return d;
}

const Spectrum& sineRipple(const Spectrum& s, Spectrum& d, float a, float b, float) {
  ripple(copied(s, d), a, b, 1.0f);
  return d;
}

const Spectrum& invertedSineRipple(const Spectrum& s, Spectrum& d, float a, float b, float) {
  ripple(copied(s, d), a, b, -1.0f);
  return d;
}

const Spectrum& randomBumps(const Spectrum& s, Spectrum& d, float a, float b, float c) {
  const Operands x = copied(s, d);
  // The negated test also turns away NaN spacings.
  if (!(b >= kNarrowestBumpSpacing)) return d;
  RandomState random;
  deriveSeed(random.seed, truncated(a));
  const float width = b * 0.5f;
  // Centres run half a spacing in and until one spacing past the top, so the highest entries still
  // fall under a bump; each bump is a full pass over the spectrum.
  const float end = static_cast<float>(x.n) + b;
  for (float centre = width; centre < end; centre += b) bump(x, centre, width, normalDeviate(random) * c);
  return d;
}

const Spectrum& alternatingInverseSquares(const Spectrum& s, Spectrum& d, float a, float b, float) {
  const Operands x = copied(s, d);
  const std::int32_t start = truncated(a);
  const float gain = dbToGain(b);
  for (std::int32_t k = firstInside(start, 2); k < x.n; k += 2) {
    // (k - start) steps by 2, so the signs alternate +, -, + and the divisors are 1, 9, 25.
    const float sign = (k - start) % 4 == 0 ? 1.0f : -1.0f;
    const float distance = static_cast<float>(k - start + 1);
    x.d[k] += sign * gain / (distance * distance);
  }
  return d;
}

// An operator's position in this table is its code.
constexpr SpectrumOperator kOperators[kSpectrumOperatorCount] = {
    pass,
    sawtoothSeries,
    everySecond,
    everyThird,
    singleHarmonic,
    keepEvery,
    dropEvery,
    randomScale,
    randomLevel,
    tiltAboveOperator,
    addConstant,
    addShiftedCopy,
    addStretchedCopy,
    addShiftedEchoes,
    addStretchedEchoes,
    randomRemovalAbove,
    randomRemovalBelow,
    clearGroupStarts,
    clearAllButGroupStarts,
    reverse,
    gaussianBump,
    shiftWithMirror,
    tiltBelowOperator,
    tiltBelowAndAbove,
    sineRipple,
    invertedSineRipple,
    randomBumps,
    alternatingInverseSquares,
};

}  // namespace

float normalDeviate(RandomState& random) {
  // Box-Muller: the radius uses the first draw and the angle the second.
  const float radius = std::sqrt(-2.0f * math::log(uniformDraw(random)));
  return math::cos(uniformDraw(random) * kTwoPi) * radius;
}

const Spectrum& applySpectrumOperator(std::int32_t code, const Spectrum& input, Spectrum& output, float a, float b,
                                      float c) {
  // Unknown codes pass the input on, as code 0 does.
  if (code < 0 || code >= kSpectrumOperatorCount) return input;
  return kOperators[code](input, output, a, b, c);
}

HarmonicProgram::HarmonicProgram() {
  for (Spectrum& spectrum : scratch) spectrum.init(kProgramHarmonics);
  // Nothing writes the origin afterwards, so every run starts from it unchanged.
  origin.init(kProgramHarmonics);
}

void HarmonicProgram::setParameter(std::int32_t number, float value) {
  if (number < 0 || number >= kProgramParameterCount) return;
  // Number 9 gives step 2, field 1, the a argument of the third step.
  const std::int32_t step = number / 4;
  const std::int32_t field = number % 4;
  if (field == 0) {
    // Truncated like the other integer arguments, so a fractional or NaN value still yields a
    // code, and unknown ones pass later.
    opCode[step] = truncated(value);
  } else {
    args[step][field - 1] = value;
  }
}

const Spectrum& HarmonicProgram::run() {
  const Spectrum* current = &origin;
  for (std::int32_t i = 0; i < kProgramSteps; ++i)
    current = &applySpectrumOperator(opCode[i], *current, scratch[i], args[i][0], args[i][1], args[i][2]);
  return *current;
}

}  // namespace nightjar
