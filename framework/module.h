// The base of every processing unit: inputs and outputs of signal blocks,
// parameter slots, and the eleven operations a graph calls.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/parameter_slot.h"
#include "framework/signal_block.h"
#include "framework/voice_context.h"

namespace nightjar {

inline constexpr int kMaxInputs = 4;
inline constexpr int kMaxOutputs = 4;

struct InputLink {
  Module* source = nullptr;
  std::int32_t sourceOutput = -1;
};

// What a module is built with: its owner (a voice, or none for the
// instrument-level graphs), its graph position and its type code.
struct ModulePlace {
  VoiceContext* voice;
  InstrumentContext* instrument;
  std::int32_t index;
  std::int32_t typeCode;
};

class Module {
 public:
  // `slotCount` is the number of ParameterSlots, one per parameter that a
  // route can modulate (or smoothing follows); most parameters have none.
  Module(const ModulePlace& place, std::int32_t outputCount, std::int32_t inputCount, std::int32_t slotCount);
  virtual ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Writes `frames` frames of every output from the inputs, which the
  // sources lower in the graph have written this block. Base: nothing.
  virtual void process(std::int32_t frames);
  // Takes parameter `number` (from 1) already held inside its range; an
  // unknown number is ignored. Between blocks only. Base: nothing.
  virtual void setParameter(std::int32_t number, float value);
  // A note starts in the owning voice; modules that keep per-note state
  // reset it here and call this base, which clears the smoothing.
  virtual void noteOn(float pitch, std::int32_t velocity);
  // The owning voice's key is released. Base: nothing.
  virtual void noteOff();
  // Once, right after construction: stores the rate here and in every slot.
  virtual void setSampleRate(float rate);
  // Once, right after construction: stores the frames of a full block.
  virtual void setBlockSize(std::int32_t frames);
  // Whether the module still sounds; `remember` lets a true answer stand
  // for the rest of the graph's query (activeMemo). Base: true.
  virtual bool isActive(bool remember);
  // False when the module's own activity cannot be told, so its voice
  // follows the key instead. Base: true when every connected source says so.
  virtual bool reportsActivity();
  // Seconds the output may go on after the inputs fall silent, the longest
  // chain back to a source; cached until the graph clears tailCache.
  virtual float tailTime();
  // This module's own share of tailTime. Base: 0.
  virtual float ownTailTime();
  // Once after every patch of the instrument is built, before the first
  // block: modules that share work across voices set it up here. Base: nothing.
  virtual void prepare();

  bool inputConnected(std::int32_t i) const {
    const Module* source = inputs[i].source;
    return source != nullptr && source->index < index;
  }
  SignalBlock* inputBlock(std::int32_t i) const {
    return inputConnected(i) ? inputs[i].source->outputs[inputs[i].sourceOutput] : nullptr;
  }
  Module* inputModule(std::int32_t i) const { return inputConnected(i) ? inputs[i].source : nullptr; }
  void mark();
  Module* firstVoiceTwin() const { return voice->firstVoiceModuleAt(index); }

  // The follow-input form of isActive: active while the source at input 0 is.
  bool followInputActivity(bool remember);

  void resetSmoothing();
  void advanceSmoothing(std::int32_t frames);
  // Called by setParameter before it stores a new value, so that a jump
  // while the module sounds is glided over instead of clicking.
  void smoothParameterChange(std::int32_t slot, float newValue, float oldValue);
  ControlResolution finestControl(std::int32_t frames) const;

  float controlRate = 0.0f;
  bool hasRun = false;
  std::unique_ptr<ParameterSlot[]> parameterSlots;
  VoiceContext* voice;
  InstrumentContext* instrument;
  std::int32_t blockSize = 0;
  float sampleRate = 0.0f;
  std::int32_t outputCount;
  std::int32_t parameterCount;
  std::int32_t index;
  SignalBlock* outputs[kMaxOutputs] = {};
  std::int32_t consumerCount[kMaxOutputs] = {};
  bool marked = false;
  bool activeMemo = false;
  bool releasesInputsFirst = true;
  float tailCache = -1.0f;
  std::int32_t typeCode;
  std::int32_t inputCount;
  InputLink inputs[kMaxInputs];
  // Blocks the graph made for this module's outputs when it is not pooled.
  std::unique_ptr<SignalBlock> ownedOutputs[kMaxOutputs];
};

}  // namespace nightjar
