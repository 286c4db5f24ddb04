/*
 * Scales each stereo input channel by its own gain, taken from the pan position plus modulation
 * through a quadratic pan law. setParameter turns a law's centre level into the curve's shape and
 * a normalising factor. process glides a per-channel ramp to panGain's value at the end of each
 * control stretch.
 */
#include "modules/panner.h"

#include "dsp/numeric.h"

namespace nightjar {

namespace {

// Level of the centre below the hard-panned side, in dB, for laws 0..4.
constexpr float kCentreLevels[] = {0.0f, -1.5f, -3.0f, -4.5f, -6.0f};
constexpr std::int32_t kLawCount = 5;

float clampUnit(float value) { return value < 0.0f ? 0.0f : minFloat(value, 1.0f); }

}  // namespace

Panner::Panner(const ModulePlace& place) : Module(place, 1, 1, 1) {}

void Panner::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kPanParameter:
      smoothParameterChange(0, value, pan);
      pan = value;
      break;
    case kCentreLevelParameter: {
      panLaw = static_cast<std::int32_t>(value);
      // A law number outside the table is taken as the centre level itself.
      const float centreDb = panLaw >= 0 && panLaw < kLawCount ? kCentreLevels[panLaw] : value;
      const float centre = dbToGain(centreDb);
      // With centre gain g, the quadratic u(1 - c + cu) at u = 0.5 is 0.5 - c/4, so c = 2 - 4g
      // makes it g; g = 0.5 gives c = 0, a straight line.
      lawCurve = 2.0f - 4.0f * centre;
      // Dividing by g gives the centre position unity gain and a hard-panned side 1/g.
      centreNorm = 1.0f / centre;
      break;
    }
    default: break;
  }
}

void Panner::noteOn(float, std::int32_t) {
  resetSmoothing();
  needsReset = true;
}

float Panner::panGain(int channel, std::int32_t frame) const {
  float position = parameterSlot(0).modulationAt(frame, true) + pan;
  // The left channel mirrors the position, so pan 0 gives it u = 1, full level, and gives the
  // right u = 0, silence.
  if (channel == 0) position = 1.0f - position;
  const float u = clampUnit(position);
  // A quadratic through 0, the centre level at 0.5 and 1 at the hard side.
  const float level = clampUnit(u * (1.0f - lawCurve + lawCurve * u));
  return level * centreNorm;
}

void Panner::process(std::int32_t frames) {
  advanceSmoothing(frames);
  SignalBlock& output = *outputBlock(0);
  const SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    output.clear();
    return;
  }
  const ControlResolution control = finestControl(frames);
  for (int c = 0; c < 2; ++c) {
    Ramp& gain = gainRamps[c];
    // After a note, the ramp starts at frame 0's gain instead of gliding from an old value.
    if (needsReset) gain.set(panGain(c, 0));
    const float* in = input->channel(c);
    float* out = output.channel(c);
    for (std::int32_t start = 0; start < control.count * control.step; start += control.step) {
      gain.glide(panGain(c, start + control.step), control.step);
      float current = gain.current;
      for (std::int32_t j = start; j < start + control.step; ++j) {
        out[j] = current * in[j];
        current += gain.increment;
      }
      gain.current = current;
    }
  }
  needsReset = false;
}

}  // namespace nightjar
