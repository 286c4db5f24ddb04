/*
 * Runs a feedback delay network of four lines, one line per lane of a four-wide vector. Each frame
 * reads every line at its modulated, linearly interpolated position. It mixes those taps into the
 * stereo wet signal and, through an orthogonal matrix plus the angle-weighted input, into each
 * line's new sample, which a one-pole low-pass and a per-line gain shape before it is written.
 * Setters only raise flags; recomputeDirty rebuilds what they mark at the next block's start and
 * clears the lines when lengths or matrix change. process reads the lines that setSampleRate
 * allocates.
 */
#include "modules/reverb.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/lanes.h"
#include "dsp/numeric.h"

namespace nightjar {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kRadiansPerDegree = 0.01745329f;
constexpr float kSecondsPerMetre = 0.0030303029f;  // sound travels 330 m/s
constexpr float kLineSeconds = 6.0f;               // longest room the lines hold, with headroom
constexpr std::int32_t kModulationInterval = 16;   // frames between LFO evaluations

constexpr std::int32_t kLengthPresets = 2;
constexpr float kLengthRatios[kLengthPresets][ReverbModule::kLines] = {
    {1.0f, 1.5811f, 2.2177f, 2.7207f},
    {1.0f, 1.4194f, 2.6223f, 2.2401f},
};

// Orthogonal feedback matrices (row j: line j's output into lines 0..3),
// before their scale.
constexpr std::int32_t kMatrixPresets = 18;
constexpr signed char kMatrixSigns[kMatrixPresets][4][4] = {
    {{1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1}, {-1, -1, -1, 1}},
    {{-1, 1, -1, -1}, {-1, -1, 1, -1}, {-1, -1, -1, 1}, {1, -1, -1, -1}},
    {{-1, -1, 1, -1}, {-1, -1, -1, 1}, {1, -1, -1, -1}, {-1, 1, -1, -1}},
    {{-1, -1, -1, 1}, {1, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, 1, -1}},
    {{-1, 1, -1, -1}, {1, -1, -1, -1}, {-1, -1, -1, 1}, {-1, -1, 1, -1}},
    {{1, -1, -1, -1}, {-1, -1, 1, -1}, {-1, 1, -1, -1}, {-1, -1, -1, 1}},
    {{-1, -1, 1, -1}, {1, -1, -1, -1}, {-1, -1, -1, 1}, {-1, 1, -1, -1}},
    {{1, 1, -1, 1}, {-1, 1, 1, 1}, {1, 1, 1, -1}, {1, -1, 1, 1}},
    {{0, 1, 1, 0}, {-1, 0, 0, -1}, {1, 0, 0, -1}, {0, 1, -1, 0}},
    {{0, 1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}, {1, 0, 0, -1}},
    {{1, 0, 1, 0}, {0, -1, 0, -1}, {1, 0, -1, 0}, {0, 1, 0, -1}},
    {{1, 0, 1, 0}, {0, -1, 0, -1}, {0, 1, 0, -1}, {1, 0, -1, 0}},
    {{1, 1, 1, 1}, {-1, 1, -1, 1}, {-1, -1, 1, 1}, {1, -1, -1, 1}},
    {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 1, -1, -1}, {1, -1, -1, 1}},
    {{1, -1, -1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, 1, 1, 1}},
    {{1, -1, -1, 1}, {-1, -1, 1, 1}, {-1, 1, -1, 1}, {1, 1, 1, 1}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}},
};

// The scale that makes each preset orthogonal.
float matrixScale(std::int32_t preset) {
  // The scale is one over each row's length. Rows of four ±1 have length 2, presets 8..11 have two
  // nonzero entries per row and so length √2, and presets 16 and 17 are plus or minus the
  // identity.
  if (preset >= 16) return 1.0f;
  if (preset >= 8 && preset < 12) return 0.7071068f;
  return 0.5f;
}

// Presets are table rows: a value outside the table takes the nearest row.
std::int32_t presetRow(float value, std::int32_t rows) {
  // The value is truncated and then clamped: 2.7 picks row 2, -1 picks row 0, and 20 with 18 rows
  // picks row 17.
  return std::clamp(static_cast<std::int32_t>(value), 0, rows - 1);
}

// One-pole coefficient whose low-pass has gain 1 at 0 Hz and `ratio` at the
// Nyquist frequency.
float dampingCoefficient(float ratio) { return 2.0f * ratio / (ratio + 1.0f); }

}  // namespace

ReverbModule::ReverbModule(const ModulePlace& place) : Module(place, 1, 1, 1) { computeAngles(); }

void ReverbModule::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kLengthPresetParameter:
      lengthPreset = presetRow(value, kLengthPresets);
      // Decay depends on the lengths, so it is marked too.
      lengthsDirty = decayDirty = true;
      break;
    case kMatrixPresetParameter:
      matrixPreset = presetRow(value, kMatrixPresets);
      matrixDirty = true;
      break;
    case kRoomSizeParameter:
      roomSize = value;
      lengthsDirty = decayDirty = true;
      break;
    case kLowDecayParameter:
      lowDecay = value;
      decayDirty = true;
      break;
    case kHighDecayParameter:
      highDecay = value;
      decayDirty = true;
      break;
    case kModRateParameter: modRate = value; break;
    case kModDepthParameter: modDepth = value; break;
    case kInputAngleParameter:
      inputAngle = value;
      anglesDirty = true;
      break;
    case kOutputAngleParameter:
      outputAngle = value;
      anglesDirty = true;
      break;
    case kDryParameter: dryLevel = value; break;
    case kWetParameter: wetLevel = value; break;
    default: break;
  }
}

void ReverbModule::setSampleRate(float rate) {
  Module::setSampleRate(rate);
  // A power-of-two size lets lineMask wrap indices with &. For example, 48000 Hz needs 288000
  // samples, rounded up to 524288.
  lineSize = nextPowerOfTwo(static_cast<std::int32_t>(rate * kLineSeconds));
  lineMask = lineSize - 1;
  for (auto& line : lines) line = makeZeroedArray<float>(static_cast<std::size_t>(lineSize));
}

float ReverbModule::ownTailTime() { return static_cast<float>(maxLength) / sampleRate(); }

void ReverbModule::computeLengths() {
  maxLength = 0;
  for (int i = 0; i < kLines; ++i) {
    length[i] = roomSize * kSecondsPerMetre * kLengthRatios[lengthPreset][i] * sampleRate();
    if (static_cast<float>(maxLength) < length[i]) maxLength = static_cast<std::int32_t>(length[i]);
  }
  lengthsDirty = false;
  // The next block then empties the lines and restarts the write position.
  needsClear = true;
}

void ReverbModule::computeDecay() {
  // Seconds per 6 dB of decay; the 0.01 keeps a zero rate finite.
  const float halfLow = -6.0f / (lowDecay + 0.01f);
  const float halfHigh = -6.0f / (highDecay + 0.01f);
  for (int i = 0; i < kLines; ++i) {
    const float seconds = length[i] / sampleRate();
    // With a rate of -60 dB/s, halfLow is about 0.1 s, so a 0.03 s line gets 2^-0.3, about 0.81
    // per pass.
    lineGain[i] = math::pow(2.0f, -seconds / halfLow);
    // The damping supplies the gap between the high and low decay per pass, so its Nyquist gain is
    // their ratio.
    dampRatio[i] = math::pow(2.0f, -seconds / halfHigh) / lineGain[i];
    dampCoef[i] = dampingCoefficient(dampRatio[i]);
  }
  decayDirty = false;
}

void ReverbModule::buildMatrix() {
  const float scale = matrixScale(matrixPreset);
  for (int j = 0; j < kLines; ++j)
    for (int i = 0; i < kLines; ++i) matrix[j][i] = static_cast<float>(kMatrixSigns[matrixPreset][j][i]) * scale;
  matrixDirty = false;
  needsClear = true;
}

void ReverbModule::computeAngles() {
  for (int i = 0; i < kLines; ++i) {
    const float quarter = 90.0f * static_cast<float>(i);
    const float in = (quarter + inputAngle) * kRadiansPerDegree;
    const float out = (quarter + outputAngle) * kRadiansPerDegree;
    inputSin[i] = math::sin(in);
    inputCos[i] = math::cos(in);
    outputWeight[i][0] = 0.5f * math::sin(out);
    outputWeight[i][1] = 0.5f * math::cos(out);
  }
  anglesDirty = false;
}

void ReverbModule::clearLines() {
  // Starting writes just past the longest line puts every first read, at writePos minus
  // floor(length) and the sample after it, in indices 1..maxLength+2 before any modulation offset.
  writePos = (maxLength + 1) & lineMask;
  // Only the stretch the new lengths read before they are rewritten.
  const std::int32_t cleared = std::min(maxLength + 3, lineSize);
  for (auto& line : lines)
    if (line) std::fill(line.get(), line.get() + cleared, 0.0f);
  for (float& state : dampState) state = 0.0f;
  needsClear = false;
}

void ReverbModule::recomputeDirty() {
  // Lengths come first, since computeDecay reads them; the clear comes last, since computeLengths
  // and buildMatrix request it.
  if (lengthsDirty) computeLengths();
  if (decayDirty) computeDecay();
  if (matrixDirty) buildMatrix();
  if (anglesDirty) computeAngles();
  if (needsClear) clearLines();
}

void ReverbModule::updateModulation() {
  constexpr float kStretch = 1.0f / static_cast<float>(kModulationInterval);
  for (int i = 0; i < kLines; ++i) {
    const float target = math::sin(lfoPhase + static_cast<float>(i) * kQuarterTurn) * length[0] * modDepth;
    // Dividing the distance by 16 makes the offset reach the target just as the next update comes
    // due.
    const float step = (target - (static_cast<float>(offsetInt[i]) + offsetFrac[i])) * kStretch;
    offsetStep[i] = step;
    // A moving read position smears high frequencies already, so it is damped less.
    const float squared = step * step;
    // The fraction is near 1 for any real movement (a step of 0.01 gives 1e-4/(1e-4+1e-9)) and 0
    // at rest, so a moving line's ratio grows by up to 1.7 times.
    const float ratio = dampRatio[i] * (1.0f + 0.7f * squared / (squared + 1e-9f));
    dampCoef[i] = dampingCoefficient(ratio);
  }
}

void ReverbModule::process(std::int32_t frames) {
  SignalBlock& output = *outputBlock(0);
  SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    output.clear();
    return;
  }
  input->addDenormalNoise();
  recomputeDirty();

  for (int i = 0; i < kLines; ++i)
    readBase[i] = (writePos - static_cast<std::int32_t>(math::floor(length[i]))) & lineMask;
  const float dry = dbToGain(dryLevel);
  const float wet = dbToGain(wetLevel);
  // This is radians per sample: 1 Hz at 48000 Hz advances about 0.000131.
  lfoIncrement = modRate * kTwoPi / sampleRate();

  // The four lines run side by side, one per lane, their state in locals for
  // the block; every 16 frames the modulation re-aims the read offsets.
  const auto lanes = [](const float* values) { return FloatLanes4{values[0], values[1], values[2], values[3]}; };
  const auto intLanes = [](const std::int32_t* values) {
    return IntLanes4{values[0], values[1], values[2], values[3]};
  };
  FloatLanes4 matrixRows[kLines];
  for (int j = 0; j < kLines; ++j) matrixRows[j] = lanes(matrix[j]);
  const FloatLanes4 leftWeights{outputWeight[0][0], outputWeight[1][0], outputWeight[2][0], outputWeight[3][0]};
  const FloatLanes4 rightWeights{outputWeight[0][1], outputWeight[1][1], outputWeight[2][1], outputWeight[3][1]};
  const FloatLanes4 leftInputs = lanes(inputSin);
  const FloatLanes4 rightInputs = lanes(inputCos);
  const FloatLanes4 gains = lanes(lineGain);
  float* const lineData[kLines] = {lines[0].get(), lines[1].get(), lines[2].get(), lines[3].get()};
  FloatLanes4 damped = lanes(dampState);
  FloatLanes4 fraction = lanes(offsetFrac);
  IntLanes4 whole = intLanes(offsetInt);
  IntLanes4 base = intLanes(readBase);
  FloatLanes4 step{}, damping{};
  float phase = lfoPhase;
  std::int32_t writeAt = writePos;
  const float phaseStep = lfoIncrement;

  const float* inLeft = input->channel(0);
  const float* inRight = input->channel(1);
  float* outLeft = output.channel(0);
  float* outRight = output.channel(1);
  for (std::int32_t n = 0; n < frames; ++n) {
    if (n % kModulationInterval == 0) {
      // updateModulation reads the offsets and phase from the members, so the lane state is stored
      // back first.
      for (int i = 0; i < kLines; ++i) {
        offsetInt[i] = whole[i];
        offsetFrac[i] = fraction[i];
      }
      lfoPhase = phase;
      updateModulation();
      step = lanes(offsetStep);
      damping = lanes(dampCoef);
    }
    const float left = inLeft[n];
    const float right = inRight[n];

    fraction += step;
    // For example, fraction 0.95 plus step 0.1 is 1.05: past is true, whole gains 1 and fraction
    // becomes 0.05.
    const IntLanes4 past = fraction > 1.0f;
    const IntLanes4 before = fraction < 0.0f;
    whole += before - past;  // a true comparison is -1
    fraction = past ? fraction - 1.0f : (before ? fraction + 1.0f : fraction);
    const IntLanes4 position = base + whole;
    FloatLanes4 near, far;
    for (int i = 0; i < kLines; ++i) {
      near[i] = lineData[i][position[i] & lineMask];
      far[i] = lineData[i][(position[i] + 1) & lineMask];
    }
    const FloatLanes4 taps = (1.0f - fraction) * near + fraction * far;

    const FloatLanes4 leftParts = leftWeights * taps;
    const FloatLanes4 rightParts = rightWeights * taps;
    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    for (int i = 0; i < kLines; ++i) {
      wetLeft += leftParts[i];
      wetRight += rightParts[i];
    }

    FloatLanes4 feedback{};
    // feedback[i] sums matrix[j][i] times line j's tap, so row j spreads line j's output over all
    // four lines.
    for (int j = 0; j < kLines; ++j) feedback += matrixRows[j] * taps[j];
    feedback += leftInputs * left + rightInputs * right;
    damped += (feedback - damped) * damping;
    const FloatLanes4 written = damped * gains;
    for (int i = 0; i < kLines; ++i) lineData[i][writeAt] = written[i];
    // The read base and write position advance together, which keeps each line's delay fixed apart
    // from its modulation offset.
    base = (base + 1) & lineMask;
    writeAt = (writeAt + 1) & lineMask;

    outLeft[n] = left * dry + wetLeft * wet;
    outRight[n] = right * dry + wetRight * wet;
    phase += phaseStep;
    if (phase > kTwoPi) phase -= kTwoPi;
  }
  // Lane state goes back to the members so the next block continues where this one stopped.
  lfoPhase = phase;
  writePos = writeAt;
  for (int i = 0; i < kLines; ++i) {
    dampState[i] = damped[i];
    offsetFrac[i] = fraction[i];
    offsetInt[i] = whole[i];
    readBase[i] = base[i];
  }
}

}  // namespace nightjar
