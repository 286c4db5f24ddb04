// LFO shapes, song-locked or per-note phase, and the per-block control rate.
#include "modules/lfo.h"

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"
#include "dsp/waveshape_curves.h"
#include "modules/note_lengths.h"

namespace nightjar {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

// A phase within a turn of the cycle takes one step; one further out (a
// large phase offset or modulation) is wrapped by division, never by a loop.
float wrapPhase(float x) {
  if (x > kTwoPi) x -= kTwoPi;
  if (x < 0.0f) x += kTwoPi;
  if (x >= 0.0f && x <= kTwoPi) return x;
  const float wrapped = math::fmod(x, kTwoPi);
  return wrapped < 0.0f ? wrapped + kTwoPi : wrapped;
}

// The fastest the rate input may drive the wave, as fast as a written rate may be.
constexpr float kFastestRate = 1000.0f;

// Unipolar shapes over one cycle of phase 0 .. 2 pi.
float shapeCosine(float x) { return 0.5f - 0.5f * math::cos(x); }
float shapeTriangle(float x) {
  const float a = x / kPi;
  return a > 1.0f ? 2.0f - a : a;
}
float shapeRampUp(float x) { return x / kTwoPi; }
float shapeRampDown(float x) { return 1.0f - x / kTwoPi; }
float shapePulse(float x) { return x < kPi ? 1.0f : 0.0f; }
float shapePulseInverted(float x) { return x < kPi ? 0.0f : 1.0f; }
// The shaper curves applied to the phase itself; the rational curve gets its
// neutral constant, since the LFO has no parameter for it.
float shapeCurveNeutral(float x) { return shapeCurve(x, -1.0f); }

using ShapeFunction = float (*)(float);
constexpr ShapeFunction lfoShapes[Lfo::kShapeCount] = {
    shapeCosine,        shapeTriangle, shapeRampUp,       shapeRampDown, shapePulse,
    shapePulseInverted, shapeTanh,     shapeCurveNeutral, shapeClip,
};

// Rates for waves that are smooth across the block and for blocks in which
// the wave has a corner or a jump.
constexpr float kCosineValuesPerCycle = 32.0f;
constexpr float kSmoothValuesPerCycle = 2.0f;
constexpr float kCornerRate = 2000.0f;

}  // namespace

Lfo::Lfo(const ModulePlace& place) : Module(place, 1, 3, 0) {}

void Lfo::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kShapeParameter: {
      const auto chosen = static_cast<std::int32_t>(value);
      shape = chosen < 0 ? 0 : (chosen >= kShapeCount ? kShapeCount - 1 : chosen);
      break;
    }
    case kSyncParameter: syncIndex = noteLengthIndex(static_cast<std::int32_t>(value)); break;
    case kRateParameter: rate = value; break;
    case kAmplitudeParameter: amplitude = value; break;
    case kPhaseParameter: phaseOffset = value * 0.0055555557f * kPi; break;  // degrees
    case kRateModParameter: rateModDepth = value; break;
    case kAmplitudeModParameter: ampModDepth = value; break;
    case kPhaseModParameter: phaseModDepth = value; break;
    default: break;
  }
}

void Lfo::noteOn(float pitch, std::int32_t velocity) {
  Module::noteOn(pitch, velocity);
  phase = 0.0f;
  outputBlock(0)->clear();
}

float Lfo::frequency() const {
  // One cycle per note length of 4 / divisor beats.
  return syncIndex == 0 ? rate : noteLengthDivisors[syncIndex] * instrument()->beatsPerSecond * 0.25f;
}

float Lfo::chooseControlRate(float frequencyHz, std::int32_t frames) const {
  const float advance = static_cast<float>(frames) * frequencyHz * kTwoPi / sampleRate();
  float wanted;
  switch (shape) {
    case 0: wanted = kCosineValuesPerCycle * frequencyHz; break;
    case 1:
    case 4:
    case 5: wanted = math::fmod(phase, kPi) + advance > kPi ? kCornerRate : kSmoothValuesPerCycle * frequencyHz; break;
    default: wanted = phase + advance > kTwoPi ? kCornerRate : kSmoothValuesPerCycle * frequencyHz; break;
  }
  for (std::int32_t i = 0; i < inputCount(); ++i) {
    const Module* source = inputModule(i);
    if (source != nullptr && source->controlRate() > wanted) wanted = source->controlRate();
  }
  return wanted;
}

float Lfo::outputAt(std::int32_t position) const {
  float amp = amplitude;
  if (const SignalBlock* ampInput = inputBlock(1))
    amp = (ampInput->valueAt(position) * ampModDepth + (1.0f - ampModDepth)) * amp;
  float shift = 0.0f;
  if (const SignalBlock* phaseInput = inputBlock(2)) shift = phaseInput->valueAt(position) * phaseModDepth * 2.0f * kPi;
  return lfoShapes[shape](wrapPhase(phaseOffset + phase + shift)) * amp;
}

void Lfo::process(std::int32_t frames) {
  const float f = frequency();
  if (voice() == nullptr) {
    // Locked to the song position, so every voice reading it sees one wave.
    const float cycles = syncIndex == 0 ? instrument()->songBeats / instrument()->beatsPerSecond * rate * 2.0f
                                        : noteLengthDivisors[syncIndex] * instrument()->songBeats * 0.5f;
    phase = math::fmod(cycles * kPi, kTwoPi);
  }
  setControlRate(chooseControlRate(f, frames));

  SignalBlock& output = *outputBlock(0);
  output.setControlRate(controlRate(), sampleRate(), frames);
  const std::int32_t step = output.controlStep;
  const float phasePerHertz = static_cast<float>(step) * kTwoPi / sampleRate();
  const SignalBlock* rateInput = inputBlock(0);
  float* values = output.channel(0);
  for (std::int32_t i = 0; i < output.frameCount; ++i) {
    const std::int32_t position = i * step;
    values[i] = outputAt(position);
    const float hertz = rateInput != nullptr ? f + rateModDepth * rateInput->valueAt(position) : f;
    const float held = hertz > -kFastestRate ? minFloat(hertz, kFastestRate) : -kFastestRate;
    phase = wrapPhase(phase + held * phasePerHertz);
  }
  output.endValue = outputAt(output.frameCount * step);
}

}  // namespace nightjar
