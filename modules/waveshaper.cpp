/*
 * Distorts the input at four times the sample rate: two 2x stages raise the rate, one of three
 * curves shapes the signal, and two 2x stages bring it back. Drive, output level and curve are
 * per-sample ramps. shaperTargets aims them at their modulated values for the end of each control
 * stretch, and shapeQuadrupled steps them through groups of four oversampled frames. A shape
 * change, a note, or connecting or disconnecting the input snaps the ramps instead of gliding.
 */
#include "modules/waveshaper.h"

#include <algorithm>
#include <cstring>

#include "dsp/lanes.h"
#include "dsp/numeric.h"
#include "dsp/waveshape_curves.h"
#include "framework/block_resampling.h"

namespace nightjar {

namespace {

constexpr std::int32_t kOversampling = 4;
constexpr std::int32_t kShapeCount = 3;

enum Slot { kDrive, kOutput, kHardness };

void aim(Ramp& ramp, float value, std::int32_t length, bool reset) {
  if (reset) {
    ramp.set(value);
  } else {
    ramp.glide(value, length);
  }
}

}  // namespace

Waveshaper::Waveshaper(const ModulePlace& place) : Module(place, 1, 1, 3) {}

void Waveshaper::setParameter(std::int32_t number, float value) {
  switch (number) {
    case kShapeParameter:
      // Only three curves exist: other values take the nearest.
      shape = std::clamp(static_cast<std::int32_t>(value), 0, kShapeCount - 1);
      needsReset = true;
      break;
    case kDriveParameter:
      smoothParameterChange(kDrive, value, driveDb);
      driveDb = value;
      break;
    case kOutputParameter:
      smoothParameterChange(kOutput, value, outputDb);
      outputDb = value;
      break;
    case kHardnessParameter: {
      // -1..1 becomes 0..1; the smoothing works on the stored value.
      const float stored = (value + 1.0f) * 0.5f;
      smoothParameterChange(kHardness, stored, hardness);
      hardness = stored;
      break;
    }
    default: break;
  }
}

void Waveshaper::noteOn(float, std::int32_t) {
  resetSmoothing();
  needsReset = true;
}

void Waveshaper::shaperTargets(std::int32_t frame, std::int32_t length, bool reset) {
  const float drive = dbToGain(parameterSlot(kDrive).modulationAt(frame, true) + driveDb);
  const float output = dbToGain(parameterSlot(kOutput).modulationAt(frame, true) + outputDb);
  // Hardness modulation counts at half weight, matching the halved range of the stored value.
  const float bend = parameterSlot(kHardness).modulationAt(frame, true) * 0.5f + hardness;
  // k runs from -1 (the identity) at h = 0.5 towards 0 (ever harder) as h nears 1.
  const double h = bend < 0.5f ? 0.5 : minDouble(bend, 0.999);
  // For example, h = 0.75 gives k = 1 - 4/3, about -0.33; the 0.999 cap keeps k just below 0, at
  // about -0.001.
  const auto curve = static_cast<float>(1.0 - 1.0 / h);
  aim(driveRamp, drive, length, reset);
  aim(outputRamp, output, length, reset);
  aim(curveRamp, curve, length, reset);
}

template <class Curve>
void Waveshaper::shapeQuadrupled(Curve curve, const ControlResolution& control, std::int32_t frames) {
  // Four oversampled frames at a time: a base-rate frame's worth, so that a
  // stretch of the ramps never ends inside a group.
  static_assert(kOversampling == 4);
  float* const channels[] = {quadrupled.channel(0), quadrupled.channel(1)};
  const std::int32_t step = kOversampling * control.step;
  for (std::int32_t start = 0; start < kOversampling * frames; start += step) {
    // Targets are taken at the base-rate frame where the stretch ends, and the ramps glide over
    // its step oversampled samples.
    shaperTargets((start + step) / kOversampling, step, false);
    float drive = driveRamp.current, output = outputRamp.current, k = curveRamp.current;
    const float driveIncrement = driveRamp.increment, outputIncrement = outputRamp.increment,
                curveIncrement = curveRamp.increment;
    // Each group's four lanes hold four consecutive ramp values, so the ramps still move every
    // oversampled sample.
    for (std::int32_t i = start; i < start + step; i += kOversampling) {
      FloatLanes4 drives, outputs, curves;
      for (std::int32_t lane = 0; lane < kOversampling; ++lane) {
        drives[lane] = drive;
        outputs[lane] = output;
        curves[lane] = k;
        drive += driveIncrement;
        output += outputIncrement;
        k += curveIncrement;
      }
      for (float* samples : channels) {
        FloatLanes4 group;
        // memcpy moves four samples into and out of the lanes with no alignment requirement on
        // samples + i.
        std::memcpy(&group, samples + i, sizeof group);
        group = curve(group * drives, curves) * outputs;
        std::memcpy(samples + i, &group, sizeof group);
      }
    }
    // Ramp values carry into the next stretch, whose glide starts from them.
    driveRamp.current = drive;
    outputRamp.current = output;
    curveRamp.current = k;
  }
}

void Waveshaper::process(std::int32_t frames) {
  advanceSmoothing(frames);
  const bool connected = inputConnected(0);
  // Connecting or disconnecting the input snaps the ramps on the next shaped block.
  if (connected != wasConnected) {
    needsReset = true;
    wasConnected = connected;
  }
  const ControlResolution control = finestControl(frames);
  if (!connected) {
    outputBlock(0)->clear();
    // The reset is spent here; reconnecting raises it again through the check above.
    needsReset = false;
    return;
  }
  upsample2x(up1, *inputBlock(0), doubled, frames);
  // The second stage runs on the 2*frames doubled samples, giving 4*frames to shape.
  upsample2x(up2, doubled, quadrupled, 2 * frames);
  // Length 0 with reset sets the ramps to frame 0's values before the first stretch glides from
  // them.
  if (needsReset) shaperTargets(0, 0, true);
  switch (shape) {
    case 0: shapeQuadrupled([](FloatLanes4 x, FloatLanes4) { return math::tanh(x); }, control, frames); break;
    case 1: shapeQuadrupled([](FloatLanes4 x, FloatLanes4 k) { return shapeCurve(x, k); }, control, frames); break;
    default:
      shapeQuadrupled(
          [](FloatLanes4 x, FloatLanes4) {
            return FloatLanes4{shapeClip(x[0]), shapeClip(x[1]), shapeClip(x[2]), shapeClip(x[3])};
          },
          control, frames);
      break;
  }
  downsample2x(down1, quadrupled, doubled, 2 * frames);
  downsample2x(down2, doubled, *outputBlock(0), frames);
  needsReset = false;
}

}  // namespace nightjar
