#include "modules/echo.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"
#include "modules/note_lengths.h"

namespace nightjar {

namespace {

constexpr float kLineSeconds = 8.0f;
// Tail beyond a synced delay, for filters and rounding.
constexpr float kSyncedTailMargin = 0.1f;

// What each line takes in: weights of left input, right input, line 0's tap
// and line 1's tap, per routing and line.
constexpr std::int32_t kRoutings = 4;
// Each line stores row[0]×left + row[1]×right + feedback×(row[2]×tap0 + row[3]×tap1). Stereo keeps
// each side on its own line, and crossed swaps both the input and the feedback source. In the
// ping-pong routings, one line takes the mono mix at 0.7071 per side plus the other line's tap,
// while the other line takes only the first line's tap, so the repeats alternate sides.
constexpr float kEchoRouting[kRoutings][2][4] = {
    {{1, 0, 1, 0}, {0, 1, 0, 1}},                      // stereo
    {{0, 1, 0, 1}, {1, 0, 1, 0}},                      // crossed
    {{0.70710677f, 0.70710677f, 0, 1}, {0, 0, 1, 0}},  // ping-pong from line 0
    {{0, 0, 0, 1}, {0.70710677f, 0.70710677f, 1, 0}},  // ping-pong from line 1
};

enum Slot { kDelay, kFeedback, kDry, kWet };

void aim(Ramp& ramp, float value, std::int32_t length, bool reset) {
  if (reset) {
    ramp.set(value);
  } else {
    ramp.glide(value, length);
  }
}

}  // namespace

Echo::Echo(const ModulePlace& place) : Module(place, 1, 1, 4) {
  // A delay change moves the pitch while it glides: at most 0.5 ms of delay per millisecond.
  parameterSlot(kDelay).smoothRate = 0.003f;
  parameterSlot(kDelay).smoothLimit = 0.0005f;
  highpass.response = CascadeResponse::Highpass;
  lowpass.response = CascadeResponse::Lowpass;
}

void Echo::setFilterOrder(CascadeFilter& filter, bool& on, float value) {
  // Orders above 2 are taken as 2, below 0 as off.
  const std::int32_t order = std::clamp(static_cast<std::int32_t>(value), 0, 2);
  // Order 0 only switches the filter off; its slope and state are left as they were.
  on = order != 0;
  if (!on) return;
  filter.slope = order == 1 ? CascadeSlope::FirstOrder : CascadeSlope::SecondOrder;
  filter.reset();
}

void Echo::setParameter(std::int32_t number, float value) {
  const auto smoothed = [&](Slot slot, float& field) {
    smoothParameterChange(slot, value, field);
    field = value;
  };
  switch (number) {
    // syncIndex 0 means free-running: delaySeconds then uses delayTime.
    case kSyncParameter: syncIndex = noteLengthIndex(static_cast<std::int32_t>(value)); break;
    case kTimeParameter: smoothed(kDelay, delayTime); break;
    case kFeedbackParameter: smoothed(kFeedback, feedbackDbPerSecond); break;
    case kDryParameter: smoothed(kDry, dryDb); break;
    case kWetParameter: smoothed(kWet, wetDb); break;
    case kRoutingParameter: routing = std::clamp(static_cast<std::int32_t>(value), 0, kRoutings - 1); break;
    case kHighpassParameter: setFilterOrder(highpass, highpassOn, value); break;
    // Cutoffs are note numbers; filterFeedback turns them into Hz once per block.
    case kHighpassCutoffParameter: highpass.cutoff = value; break;
    case kLowpassParameter: setFilterOrder(lowpass, lowpassOn, value); break;
    case kLowpassCutoffParameter: lowpass.cutoff = value; break;
    default: break;
  }
}

void Echo::noteOn(float, std::int32_t) {
  resetSmoothing();
  needsReset = true;
  highpass.reset();
  lowpass.reset();
}

void Echo::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  // For example, at 48 kHz the line needs 384000 frames. Its length must be a power of two,
  // because indices wrap with & lineMask.
  lineLength = nextPowerOfTwo(static_cast<std::int32_t>(math::ceil(rate * kLineSeconds)));
  lineMask = lineLength - 1;
  delayLine = std::make_unique<SignalBlock>(2, lineLength);
  writePos = 0;
  highpass.setSampleRate(rate);
  lowpass.setSampleRate(rate);
}

void Echo::setBlockSize(std::int32_t frames) {
  Module::setBlockSize(frames);
  taps = makeZeroedArray<Tap>(static_cast<std::size_t>(frames));
}

float Echo::delaySeconds() const {
  if (syncIndex == 0) return delayTime;
  // A synced delay is four beats divided by the note-length divisor. At 120 bpm (2 beats per
  // second), a divisor of 8 gives 4 / (2 × 8) = 0.25 s.
  return 1.0f / instrument()->beatsPerSecond / noteLengthDivisors[syncIndex] * 4.0f;
}

float Echo::ownTailTime() {
  // The free delay's tail is the delay itself; a synced delay also adds kSyncedTailMargin.
  if (syncIndex == 0) return delayTime;
  return 4.0f / (instrument()->beatsPerSecond * noteLengthDivisors[syncIndex]) + kSyncedTailMargin;
}

float Echo::readPositionAt(std::int32_t frame) const {
  // Modulation may push the delay anywhere; the line holds kLineSeconds.
  const float delay = delaySeconds() + parameterSlot(kDelay).modulationAt(frame, true);
  // Negative delays read at the write position and longer ones at 8 s, so the read never leaves
  // the line.
  const float held = delay > 0.0f ? minFloat(delay, kLineSeconds) : 0.0f;
  return static_cast<float>(writePos + frame) - held * sampleRate();
}

void Echo::feedbackTargets(std::int32_t frame, std::int32_t length, bool reset) {
  // The feedback is a rate per second: longer delays fade more per repeat.
  // Modulating the delay leaves the fade per repeat alone.
  const float feedbackDb = (parameterSlot(kFeedback).modulationAt(frame, true) + feedbackDbPerSecond) * delaySeconds();
  aim(feedbackRamp, dbToGain(feedbackDb), length, reset);
}

void Echo::outputTargets(std::int32_t frame, std::int32_t length, bool reset) {
  aim(dryRamp, dbToGain(parameterSlot(kDry).modulationAt(frame, true) + dryDb), length, reset);
  aim(wetRamp, dbToGain(parameterSlot(kWet).modulationAt(frame, true) + wetDb), length, reset);
}

void Echo::followReadPosition(const ControlResolution& control, std::int32_t frames) {
  // The read ramp jumps only on reset. Otherwise it continues from where the last block left it,
  // so a delay change glides.
  if (needsReset) readRamp.set(readPositionAt(0));
  for (std::int32_t start = 0; start < frames; start += control.step) {
    const std::int32_t end = start + control.step;
    readRamp.glide(readPositionAt(end), control.step);
    float read = readRamp.current;
    const float increment = readRamp.increment;
    for (std::int32_t j = start; j < end; ++j) {
      const float whole = math::floor(read);
      const std::int32_t first = static_cast<std::int32_t>(whole) & lineMask;
      // first and second are masked neighbours, so a read just below the line's end interpolates
      // with index 0.
      taps[j] = {first, (first + 1) & lineMask, read - whole};
      read += increment;
    }
    readRamp.current = read;
  }
}

void Echo::writeLine(int line, const SignalBlock& input, const ControlResolution& control, std::int32_t frames) {
  if (needsReset) {
    feedbackTargets(0, 0, true);
  } else {
    // Both lines must apply the same feedback ramp, so each line starts again from the value
    // process saved.
    feedbackRamp.current = feedbackRamp.start;
  }
  const float* tapLine0 = delayLine->channel(0);
  const float* tapLine1 = delayLine->channel(1);
  float* written = delayLine->channel(line);
  const float* inLeft = input.channel(0);
  const float* inRight = input.channel(1);
  const float(&row)[4] = kEchoRouting[routing][line];
  // A local write index, because writePos advances only after both lines are written and read.
  std::int32_t w = writePos;
  for (std::int32_t start = 0; start < frames; start += control.step) {
    const std::int32_t end = start + control.step;
    feedbackTargets(end, control.step, false);
    float feedback = feedbackRamp.current;
    // A copy: the line's stores could otherwise alias the ramp for the compiler.
    const float feedbackIncrement = feedbackRamp.increment;
    for (std::int32_t j = start; j < end; ++j) {
      const float tapLeft = readAt(tapLine0, taps[j]);
      const float tapRight = readAt(tapLine1, taps[j]);
      written[w & lineMask] =
          feedback * (row[2] * tapLeft + row[3] * tapRight) + row[1] * inRight[j] + row[0] * inLeft[j];
      ++w;
      feedback += feedbackIncrement;
    }
    feedbackRamp.current = feedback;
  }
}

void Echo::filterFeedback(CascadeFilter& filter, std::int32_t frames) {
  // One design per block, shared by both lines: the coefficients do not glide.
  const double cutoffHz = 440.0 * math::pow(2.0, (filter.cutoff - 69.0) / 12.0);
  BiquadChain& chain = filter.chain;
  filter.design(chain.current, cutoffHz, 0.0, 0.0, 0.0);
  for (std::int32_t i = 0; i < chain.sectionCount; ++i) copyBiquadCoefficients(chain.target[i], chain.current[i]);
  float* const lines[] = {delayLine->channel(0), delayLine->channel(1)};
  // The written stretch may wrap. With lineLength 524288, writePos 524200 and 256 frames, 88
  // frames are filtered at the end and 168 from index 0, with the chain's state carrying across.
  const std::int32_t beforeWrap = std::min(frames, lineLength - writePos);
  float* const written[] = {lines[0] + writePos, lines[1] + writePos};
  processBiquadChain(chain, written, written, beforeWrap);
  if (beforeWrap < frames) processBiquadChain(chain, lines, lines, frames - beforeWrap);
}

void Echo::readLines(const SignalBlock& input, const ControlResolution& control, std::int32_t frames) {
  if (needsReset) outputTargets(0, 0, true);
  const float* const lines[] = {delayLine->channel(0), delayLine->channel(1)};
  const float* const in[] = {input.channel(0), input.channel(1)};
  float* const out[] = {outputBlock(0)->channel(0), outputBlock(0)->channel(1)};
  for (std::int32_t start = 0; start < frames; start += control.step) {
    const std::int32_t end = start + control.step;
    outputTargets(end, control.step, false);
    float dry = dryRamp.current, wet = wetRamp.current;
    const float dryIncrement = dryRamp.increment, wetIncrement = wetRamp.increment;
    for (std::int32_t j = start; j < end; ++j) {
      // Wet reads the lines at this block's positions after they were written and filtered; dry
      // uses the input unchanged.
      out[0][j] = wet * readAt(lines[0], taps[j]) + dry * in[0][j];
      out[1][j] = wet * readAt(lines[1], taps[j]) + dry * in[1][j];
      dry += dryIncrement;
      wet += wetIncrement;
    }
    dryRamp.current = dry;
    wetRamp.current = wet;
  }
}

void Echo::process(std::int32_t frames) {
  advanceSmoothing(frames);
  SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    outputBlock(0)->clear();
    return;
  }
  input->addDenormalNoise();
  const ControlResolution control = finestControl(frames);
  // Saved so that both writeLine calls start the feedback ramp from the same value.
  feedbackRamp.start = feedbackRamp.current;

  followReadPosition(control, frames);
  // Line 0 is complete before line 1 reads it.
  for (int line = 0; line < 2; ++line) writeLine(line, *input, control, frames);
  // Filtering after both lines are written places the filters both in the feedback path and in
  // what readLines hears. The highpass runs before the lowpass.
  if (highpassOn) filterFeedback(highpass, frames);
  if (lowpassOn) filterFeedback(lowpass, frames);
  readLines(*input, control, frames);

  writePos += frames;
  if (writePos >= lineLength) {
    writePos -= lineLength;
    // The read ramp counts unwrapped frames; moving it back by lineLength along with writePos
    // keeps the delay unchanged.
    readRamp.current -= static_cast<float>(lineLength);
  }
  needsReset = false;
}

}  // namespace nightjar
