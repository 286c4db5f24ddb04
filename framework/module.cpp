#include "framework/module.h"

namespace nightjar {

Module::Module(const ModulePlace& place, std::int32_t outputs_, std::int32_t inputs_, std::int32_t parameters)
    : parameterSlots(parameters > 0 ? std::make_unique<ParameterSlot[]>(static_cast<std::size_t>(parameters))
                                    : nullptr),
      voice(place.voice),
      instrument(place.instrument),
      outputCount(outputs_),
      parameterCount(parameters),
      index(place.index),
      typeCode(place.typeCode),
      inputCount(inputs_) {}

Module::~Module() = default;

void Module::process(std::int32_t) {}
void Module::setParameter(std::int32_t, float) {}
void Module::noteOn(float, std::int32_t) { resetSmoothing(); }
void Module::noteOff() {}

void Module::setSampleRate(float rate) {
  sampleRate = rate;
  for (std::int32_t i = 0; i < parameterCount; ++i) parameterSlots[i].sampleRate = rate;
}

void Module::setBlockSize(std::int32_t frames) { blockSize = frames; }
bool Module::isActive(bool) { return true; }

bool Module::reportsActivity() {
  for (std::int32_t i = 0; i < kMaxInputs; ++i)
    if (inputConnected(i) && !inputs[i].source->reportsActivity()) return false;
  return true;
}

float Module::tailTime() {
  if (tailCache >= 0.0f) return tailCache;
  float longest = 0.0f;
  for (std::int32_t i = 0; i < kMaxInputs; ++i) {
    if (!inputConnected(i)) continue;
    const float t = inputs[i].source->tailTime();
    if (t > longest) longest = t;
  }
  tailCache = longest + ownTailTime();
  return tailCache;
}

float Module::ownTailTime() { return 0.0f; }
void Module::prepare() {}

void Module::mark() {
  marked = true;
  for (std::int32_t i = 0; i < inputCount; ++i)
    if (inputConnected(i)) inputs[i].source->mark();
}

bool Module::followInputActivity(bool remember) {
  if (activeMemo) return true;
  if (inputConnected(0) && inputs[0].source->isActive(remember) && remember) activeMemo = true;
  return activeMemo;
}

void Module::resetSmoothing() {
  for (std::int32_t i = 0; i < parameterCount; ++i) parameterSlots[i].resetSmoothing();
}

void Module::advanceSmoothing(std::int32_t frames) {
  for (std::int32_t i = 0; i < parameterCount; ++i) parameterSlots[i].advanceSmoothing(frames);
}

void Module::smoothParameterChange(std::int32_t slot, float newValue, float oldValue) {
  const bool smoothing = voice != nullptr ? voice->isVoiceActive() && voice->renderedSinceNoteOn : hasRun;
  ParameterSlot& parameter = parameterSlots[slot];
  constexpr float kLargest = 100000000.0f;
  if (smoothing && std::abs(newValue) <= kLargest && std::abs(oldValue) <= kLargest) {
    parameter.smoothOffset = parameter.smoothOffset + parameter.smoothStep + oldValue - newValue;
  } else {
    parameter.resetSmoothing();
  }
}

ControlResolution Module::finestControl(std::int32_t frames) const {
  ControlResolution finest{1, frames};
  for (std::int32_t i = 0; i < parameterCount; ++i) {
    const ControlResolution resolution = parameterSlots[i].finestControl(frames);
    if (resolution.count > finest.count) finest = resolution;
  }
  return finest;
}

}  // namespace nightjar
