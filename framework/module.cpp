/*
 * Base behaviour shared by every processing unit: default virtual hooks, parameter-slot
 * bookkeeping, and queries that walk back through the connected inputs. tailTime, reportsActivity
 * and mark recurse only into sources that inputConnected accepts, so every walk moves toward lower
 * slots and ends at the graph's sources. tailTime keeps its answer until forgetTailTime, and
 * followInputActivity keeps a true answer until forgetActivity. A parameter change goes through
 * smoothParameterChange, and advanceSmoothing then removes the resulting deviation in each slot
 * block by block.
 */
#include "framework/module.h"

#include "platform/audio_format.h"

namespace nightjar {

// The slot array is created only when slots > 0; with none, every loop over slotCount_ runs zero
// times and never touches the null array.
Module::Module(const ModulePlace& place, std::int32_t outputs, std::int32_t inputs, std::int32_t slots)
    : parameterSlots_(slots > 0 ? std::make_unique<ParameterSlot[]>(static_cast<std::size_t>(slots)) : nullptr),
      voice_(place.voice),
      instrument_(place.instrument),
      outputCount_(outputs),
      slotCount_(slots),
      index_(place.index),
      typeCode_(place.typeCode),
      inputCount_(inputs) {}

Module::~Module() = default;

void Module::process(std::int32_t) {}
void Module::setParameter(std::int32_t, float) {}
// A new note starts exactly at the set values rather than gliding on from the previous note.
void Module::noteOn(float, std::int32_t) { resetSmoothing(); }
void Module::noteOff() {}

// Each slot needs the rate because ParameterSlot::advanceSmoothing turns frames into milliseconds
// with it, so this must run before any smoothing advances.
void Module::setSampleRate(float rate) {
  sampleRate_ = rate;
  for (std::int32_t i = 0; i < slotCount_; ++i) parameterSlots_[i].sampleRate = rate;
}

void Module::setBlockSize(std::int32_t frames) { blockSize_ = frames; }
bool Module::isActive(bool) { return true; }

// A single connected source that cannot report makes this module report false as well; a module
// with no connected inputs answers true.
bool Module::reportsActivity() {
  for (std::int32_t i = 0; i < kMaxInputs; ++i)
    if (inputConnected(i) && !inputs_[i].source->reportsActivity()) return false;
  return true;
}

// A negative cache means not yet known. Example: sources with tails of 0.5 s and 1.2 s and an own
// tail of 0.3 s give 1.2 + 0.3 = 1.5 s.
float Module::tailTime() {
  if (tailCache_ >= 0.0f) return tailCache_;
  float longest = 0.0f;
  for (std::int32_t i = 0; i < kMaxInputs; ++i) {
    if (!inputConnected(i)) continue;
    const float t = inputs_[i].source->tailTime();
    if (t > longest) longest = t;
  }
  tailCache_ = longest + ownTailTime();
  return tailCache_;
}

float Module::ownTailTime() { return 0.0f; }
void Module::prepare() {}

void Module::takeFormatFromOwner() {
  setSampleRate(voice_ != nullptr ? voice_->sampleRate : instrument_->sampleRate);
  setBlockSize(voice_ != nullptr ? voice_->blockSize : instrument_->blockSize);
}

// The blocks made here are full kChannels x kBlockFrames blocks owned through ownedOutputs_, not
// lent from a pool.
void Module::ownUnlentOutputs() {
  for (std::int32_t j = 0; j < outputCount_; ++j) {
    if (outputs_[j] != nullptr) continue;  // the voice mix brings its own block
    ownedOutputs_[j] = std::make_unique<SignalBlock>(kChannels, kBlockFrames);
    outputs_[j] = ownedOutputs_[j].get();
  }
}

// A source read by two inputs is visited once per reader; marking twice does no harm.
void Module::mark() {
  marked_ = true;
  for (std::int32_t i = 0; i < inputCount_; ++i)
    if (inputConnected(i)) inputs_[i].source->mark();
}

// Only input 0 is followed, and once the memo is true the source is not asked again until
// forgetActivity.
bool Module::followInputActivity(bool remember) {
  if (activeMemo_) return true;
  if (inputConnected(0) && inputs_[0].source->isActive(remember) && remember) activeMemo_ = true;
  return activeMemo_;
}

void Module::resetSmoothing() {
  for (std::int32_t i = 0; i < slotCount_; ++i) parameterSlots_[i].resetSmoothing();
}

void Module::advanceSmoothing(std::int32_t frames) {
  for (std::int32_t i = 0; i < slotCount_; ++i) parameterSlots_[i].advanceSmoothing(frames);
}

// Example: old 2, new 5, zero offset and step give an offset of -3, so new value plus offset still
// starts at 2 and then decays toward 5. The pending step is folded in because advanceSmoothing has
// not yet added it. Values above 1e8 in magnitude reset instead.
void Module::smoothParameterChange(std::int32_t slot, float newValue, float oldValue) {
  const bool smoothing = voice_ != nullptr ? voice_->isVoiceActive() && voice_->renderedSinceNoteOn : hasRun_;
  ParameterSlot& parameter = parameterSlots_[slot];
  constexpr float kLargest = 100000000.0f;
  if (smoothing && std::abs(newValue) <= kLargest && std::abs(oldValue) <= kLargest) {
    parameter.smoothOffset = parameter.smoothOffset + parameter.smoothStep + oldValue - newValue;
  } else {
    parameter.resetSmoothing();
  }
}

// The slot whose routes have the most control values per block wins; on a tie the earlier slot
// stays. With no routes the answer is one evaluation for the whole block.
ControlResolution Module::finestControl(std::int32_t frames) const {
  ControlResolution finest{1, frames};
  for (std::int32_t i = 0; i < slotCount_; ++i) {
    const ControlResolution resolution = parameterSlots_[i].finestControl(frames);
    if (resolution.count > finest.count) finest = resolution;
  }
  return finest;
}

}  // namespace nightjar
