/*
 * Keeps the modulation sum and the smoothing deviation of one parameter. modulationAt adds each
 * route's control signal, read by interpolation from the source's first output, and can add the
 * deviation as a straight ramp through the block. Once per block, advanceSmoothing applies the
 * step planned for the block just done and plans how much of the deviation to remove in the next
 * one.
 */
#include "framework/parameter_slot.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/numeric.h"
#include "framework/module.h"

namespace nightjar {

// routeEnd only grows, so the loops that stop there still skip free routes below it.
bool ParameterSlot::addRoute(const ModulationRoute& route) {
  for (std::int32_t i = 0; i < kRoutesPerParameter; ++i) {
    if (routes[i].source != nullptr) continue;
    routes[i] = route;
    routeEnd = std::max(routeEnd, i + 1);
    return true;
  }
  return false;
}

float ParameterSlot::modulationAt(std::int32_t position, bool withSmoothing) const {
  float sum = 0.0f;
  for (std::int32_t i = 0; i < routeEnd; ++i) {
    const ModulationRoute& route = routes[i];
    if (route.source != nullptr) sum += route.amount * route.source->outputBlock(0)->valueAt(position);
  }
  if (withSmoothing) sum += smoothOffset + static_cast<float>(position) * smoothSlope;
  return sum;
}

ControlResolution ParameterSlot::finestControl(std::int32_t frames) const {
  ControlResolution finest{1, frames};
  for (std::int32_t i = 0; i < routeEnd; ++i) {
    const ModulationRoute& route = routes[i];
    if (route.source == nullptr) continue;
    const SignalBlock& control = *route.source->outputBlock(0);
    if (control.frameCount > finest.count) finest = {control.frameCount, control.controlStep};
  }
  return finest;
}

void ParameterSlot::advanceSmoothing(std::int32_t frames) {
  // A deviation this close to zero is dropped entirely, so steps do not keep shrinking without
  // end.
  if (-0.000001f < smoothOffset && smoothOffset < 0.000001f) {
    resetSmoothing();
    return;
  }
  smoothOffset = smoothOffset + smoothStep;
  const float deviation = smoothOffset;
  const float milliseconds = static_cast<float>(frames) / sampleRate * 1000.0f;
  // Example: 480 frames at 48000 Hz is 10 ms; decay = 1 - 0.97^10 ≈ 0.263, and the limit is 100. A
  // deviation of -3 wants -0.79, so the step is +0.79 and the slope is about 0.0016 per frame.
  const float decay = 1.0f - math::pow(1.0f - smoothRate, milliseconds);
  const float limit = smoothLimit * milliseconds;
  const float wanted = decay * deviation;
  const float change = wanted < -limit ? -limit : minFloat(wanted, limit);
  smoothStep = -change;
  smoothSlope = -change / static_cast<float>(frames);
}

}  // namespace nightjar
