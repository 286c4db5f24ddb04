/*
 * Mixes the dry input with up to four read taps per channel taken from a delay line of about 0.2
 * s. Each block, process writes the input into the line, advances an LFO phase per control step,
 * then renders each channel. At every step, computeTaps sets each tap's delay from a sine of the
 * LFO phase plus fractal noise tied to song time, and the taps and the dry and wet gains glide
 * linearly to those targets. needsReset is set by a tap-count change or a note start; it makes the
 * first targets apply at once, and process clears it at the end of the block.
 */
#include "modules/chorus.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/gradient_noise.h"
#include "dsp/numeric.h"
#include "dsp/random.h"

namespace nightjar {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kLineSeconds = 0.2f;
// At 48 kHz this is about 4.8 frames, so every tap reads behind the frame being written in the
// same block.
constexpr float kShortestDelay = 0.0001f;  // seconds
constexpr float kLongestDelay = 0.19f;     // seconds, inside the line
constexpr int kNoiseOctaves = 5;
// Each tap draws its noise octaves' offsets from its own seed, the same on both channels.
constexpr std::int32_t kTapSeeds[Chorus::kMaxTaps] = {0, 288, 576, 864};

enum Slot { kBaseDelay, kLfoDepth, kLfoRate, kTapSpread, kStereoOffset, kNoiseDepth, kDry, kWet, kPersistence };

}  // namespace

Chorus::Chorus(const ModulePlace& place) : Module(place, 1, 1, 9) {
  // The base delay moves the taps' pitch while it glides: keep it slow.
  parameterSlot(kBaseDelay).smoothLimit = 0.5f;
  // advanceLfo reads endValue as the phase carried over from the previous block, so the first
  // block starts at phase 0.
  lfoPhase.endValue = 0.0f;
}

void Chorus::setParameter(std::int32_t number, float value) {
  // smoothParameterChange runs while the field still holds the old value; the new value is stored
  // only afterwards.
  const auto smoothed = [&](Slot slot, float& field) {
    smoothParameterChange(slot, value, field);
    field = value;
  };
  switch (number) {
    case kTapsParameter:
      // Only four taps exist per channel.
      tapCount = std::clamp(static_cast<std::int32_t>(value), 0, kMaxTaps);
      // A new tap count places every tap at once on the next block, instead of gliding from stale
      // positions.
      needsReset = true;
      break;
    case kBaseDelayParameter: smoothed(kBaseDelay, baseDelay); break;
    case kDepthParameter: smoothed(kLfoDepth, lfoDepth); break;
    case kRateParameter: smoothed(kLfoRate, lfoRate); break;
    case kTapSpreadParameter: smoothed(kTapSpread, tapSpread); break;
    case kStereoOffsetParameter: smoothed(kStereoOffset, stereoOffset); break;
    case kNoiseDepthParameter: smoothed(kNoiseDepth, noiseDepth); break;
    case kDryParameter: smoothed(kDry, dryDb); break;
    case kWetParameter: smoothed(kWet, wetDb); break;
    case kNoiseFrequencyParameter: noiseFrequency = value; break;
    case kNoisePersistenceParameter: smoothed(kPersistence, noisePersistence); break;
    default: break;
  }
}

void Chorus::noteOn(float, std::int32_t) {
  resetSmoothing();
  needsReset = true;
  lfoPhase.endValue = 0.0f;
}

void Chorus::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  // For example, 48000 Hz × 0.2 s gives 9600 frames. Indices wrap with & lineMask, which needs the
  // line length to be a power of two.
  lineLength = nextPowerOfTwo(static_cast<std::int32_t>(math::ceil(rate * kLineSeconds)));
  lineMask = lineLength - 1;
  delayLine = std::make_unique<SignalBlock>(2, lineLength);
  writePos = 0;
}

float Chorus::ownTailTime() { return kLineSeconds; }

void Chorus::advanceLfo(const ControlResolution& control, std::int32_t frames) {
  lfoPhase.controlStep = control.step;
  lfoPhase.frameCount = frames / control.step;
  float phase = lfoPhase.endValue;
  // One correction in each direction brings the carried phase back into 0..2π, provided it moved
  // by less than a cycle.
  if (phase > kTwoPi) phase -= kTwoPi;
  if (phase < 0.0f) phase += kTwoPi;
  const ParameterSlot& rateSlot = parameterSlot(kLfoRate);
  for (std::int32_t i = 0; i < control.count; ++i) {
    const std::int32_t start = i * control.step;
    lfoPhase.channel(0)[i] = phase;
    const float rate =
        lfoRate + rateSlot.modulationAt(start, true) + 0.5f * rateSlot.modulationAt(start + control.step, true);
    // The phase advance per step is rate × step × 2π / sampleRate: 1 Hz with 32-frame steps at 48
    // kHz adds about 0.0042 rad.
    phase += rate * static_cast<float>(control.step) * kTwoPi / sampleRate();
  }
  lfoPhase.endValue = phase;
}

void Chorus::computeTaps(std::int32_t frame, std::int32_t length, bool reset) {
  const auto effective = [&](Slot slot, float value) { return value + parameterSlot(slot).modulationAt(frame, true); };
  const float base = effective(kBaseDelay, baseDelay);
  const float depth = effective(kLfoDepth, lfoDepth);
  const float spreadCycles = effective(kTapSpread, tapSpread);
  const float offset = effective(kStereoOffset, stereoOffset);
  const float noiseAmount = effective(kNoiseDepth, noiseDepth);
  const float persistence = effective(kPersistence, noisePersistence);
  const float dry = dbToGain(effective(kDry, dryDb));
  const float wet = dbToGain(effective(kWet, wetDb));

  const float phase = lfoPhase.valueAt(frame);
  // Tap t sits t × spread radians along the LFO, so the taps together cover spreadCycles cycles.
  // For example, 1 cycle over 4 taps puts them π/2 apart.
  const float spread = spreadCycles * 2.0f * kPi / static_cast<float>(tapCount);
  // For example, beat 8 at 2 beats per second, plus frame 96 at 48 kHz, gives 4.002 s.
  const float songSeconds =
      instrument()->songBeats / instrument()->beatsPerSecond + static_cast<float>(frame) / sampleRate();

  // The fractal noise depends on the tap and the song time only, so both
  // channels share it.
  float noise[kMaxTaps];
  for (std::int32_t t = 0; t < tapCount; ++t) {
    std::uint32_t seed = 0;
    // The generator restarts from the same seed on every call. Each octave's lattice offset
    // therefore stays fixed, and the noise changes only with song time.
    deriveSeed(seed, kTapSeeds[t]);
    RandomState state{seed};
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = noiseFrequency;
    for (int octave = 0; octave < kNoiseOctaves; ++octave) {
      // A random far-apart stretch of the noise lattice for every octave.
      const float latticeOffset = (nextRandom(state) + 1.0f) * 32768.0f;
      sum += gradientNoise1D(static_cast<double>(latticeOffset) + static_cast<double>(frequency * songSeconds)) *
             amplitude;
      amplitude *= persistence;
      frequency *= 2.0f;
    }
    noise[t] = sum;
  }

  for (int c = 0; c < 2; ++c) {
    // The left channel shifts each tap's LFO position by -offset taps and the right by +offset,
    // giving the two channels different tap phases.
    const float sign = c == 0 ? -1.0f : 1.0f;
    for (std::int32_t t = 0; t < tapCount; ++t) {
      float delay =
          math::sin((static_cast<float>(t) + sign * offset) * spread + phase) * depth + noise[t] * noiseAmount + base;
      delay = delay < kShortestDelay ? kShortestDelay : minFloat(delay, kLongestDelay);
      // The read position trails this frame's write position by the delay in frames. It may be
      // negative, because reads wrap with lineMask.
      const float position = static_cast<float>(writePos + frame) - delay * sampleRate();
      if (reset) {
        taps[c][t].set(position);
      } else {
        taps[c][t].glide(position, length);
      }
    }
  }
  if (reset) {
    wetRamp.set(wet);
    dryRamp.set(dry);
  } else {
    wetRamp.glide(wet, length);
    dryRamp.glide(dry, length);
  }
}

void Chorus::renderChannel(int channel, const ControlResolution& control, std::int32_t frames) {
  if (needsReset) {
    computeTaps(0, 0, true);
  } else {
    // Both channels must apply the same gain ramp, so each render starts again from the values
    // process saved before channel 0 ran.
    dryRamp.current = dryRamp.start;
    wetRamp.current = wetRamp.start;
  }
  const float* line = delayLine->channel(channel);
  float* out = outputBlock(0)->channel(channel);
  for (std::int32_t start = 0; start < frames; start += control.step) {
    const std::int32_t end = start + control.step;
    computeTaps(end, control.step, false);
    float position[kMaxTaps], speed[kMaxTaps];
    for (std::int32_t t = 0; t < tapCount; ++t) {
      position[t] = taps[channel][t].current;
      speed[t] = taps[channel][t].increment;
    }
    float dry = dryRamp.current, wet = wetRamp.current;
    for (std::int32_t k = start; k < end; ++k) {
      // The dry part reads the line at the frame just written, which holds the input itself.
      float sample = dry * line[(writePos + k) & lineMask];
      dry += dryRamp.increment;
      for (std::int32_t t = 0; t < tapCount; ++t) {
        const float whole = math::floor(position[t]);
        // Masking also wraps a negative index into the line, since the integer is two's
        // complement.
        const std::int32_t i = static_cast<std::int32_t>(whole) & lineMask;
        const float fraction = position[t] - whole;
        sample += wet * ((1.0f - fraction) * line[i] + fraction * line[(i + 1) & lineMask]);
        position[t] += speed[t];
      }
      wet += wetRamp.increment;
      out[k] = sample;
    }
    for (std::int32_t t = 0; t < tapCount; ++t) taps[channel][t].current = position[t];
    dryRamp.current = dry;
    wetRamp.current = wet;
  }
}

void Chorus::process(std::int32_t frames) {
  advanceSmoothing(frames);
  const SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    outputBlock(0)->clear();
    return;
  }
  const ControlResolution control = finestControl(frames);
  advanceLfo(control, frames);

  for (int c = 0; c < 2; ++c) {
    const float* in = input->channel(c);
    float* line = delayLine->channel(c);
    // The whole block is written before any tap reads, so taps near the block's end can read this
    // block's input.
    for (std::int32_t j = 0; j < frames; ++j) line[(writePos + j) & lineMask] = in[j];
  }
  dryRamp.start = dryRamp.current;
  wetRamp.start = wetRamp.current;
  for (int c = 0; c < 2; ++c) renderChannel(c, control, frames);

  writePos += frames;
  if (writePos >= lineLength) {
    writePos -= lineLength;
    // Tap positions are kept in unwrapped frames. Subtracting lineLength along with writePos keeps
    // each tap at the same distance behind the write position.
    for (auto& channelTaps : taps)
      for (std::int32_t t = 0; t < tapCount; ++t) channelTaps[t].current -= static_cast<float>(lineLength);
  }
  needsReset = false;
}

}  // namespace nightjar
