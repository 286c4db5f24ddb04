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
  // `slots` is the number of ParameterSlots, one per parameter that a route
  // can modulate (or smoothing follows); most parameters have none.
  Module(const ModulePlace& place, std::int32_t outputs, std::int32_t inputs, std::int32_t slots);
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
  // for the rest of the graph's query (rememberActive). Base: true.
  virtual bool isActive(bool remember);
  // False when the module's own activity cannot be told, so its voice
  // follows the key instead. Base: true when every connected source says so.
  virtual bool reportsActivity();
  // Seconds the output may go on after the inputs fall silent, the longest
  // chain back to a source; cached until forgetTailTime.
  virtual float tailTime();
  // This module's own share of tailTime. Base: 0.
  virtual float ownTailTime();
  // Once after every patch of the instrument is built, before the first
  // block: modules that share work across voices set it up here. Base: nothing.
  virtual void prepare();

  // What the graph that holds the module reads and sets.
  std::int32_t index() const { return index_; }
  std::int32_t typeCode() const { return typeCode_; }
  std::int32_t inputCount() const { return inputCount_; }
  std::int32_t outputCount() const { return outputCount_; }
  std::int32_t slotCount() const { return slotCount_; }

  // Once, right after construction: the rate and block size of the voice
  // that owns the module, or of its instrument when no voice does.
  void takeFormatFromOwner();
  // An empty link disconnects the input.
  void setInput(std::int32_t i, const InputLink& link) { inputs_[i] = link; }
  const InputLink& inputLink(std::int32_t i) const { return inputs_[i]; }
  // Only a source in a lower slot counts as connected: it has already written this block.
  bool inputConnected(std::int32_t i) const {
    const Module* source = inputs_[i].source;
    return source != nullptr && source->index_ < index_;
  }
  SignalBlock* inputBlock(std::int32_t i) const {
    return inputConnected(i) ? inputs_[i].source->outputs_[inputs_[i].sourceOutput] : nullptr;
  }
  // The graph counts how many inputs read each output, so that a lent block
  // goes back to the pool once they all have.
  void addConsumer(std::int32_t output) { consumerCount_[output] += 1; }
  std::int32_t consumerCount(std::int32_t output) const { return consumerCount_[output]; }
  SignalBlock* outputBlock(std::int32_t i) const { return outputs_[i]; }
  void setOutputBlock(std::int32_t i, SignalBlock* block) { outputs_[i] = block; }
  // For graphs that lend no blocks: every output the module does not bring
  // itself gets a block of its own.
  void ownUnlentOutputs();
  // False for modules that clear an output before they read the inputs, which
  // must then not be handed an input's block for it.
  bool releasesInputsFirst() const { return releasesInputsFirst_; }
  ParameterSlot& parameterSlot(std::int32_t slot) { return parameterSlots_[slot]; }
  const ParameterSlot& parameterSlot(std::int32_t slot) const { return parameterSlots_[slot]; }

  // Reachability from the graph's output: a module that is not marked is
  // neither processed nor lent blocks.
  void mark();
  void unmark() { marked_ = false; }
  bool isMarked() const { return marked_; }
  // Once the module has run, parameter jumps are smoothed (see smoothParameterChange).
  void markProcessed() { hasRun_ = true; }
  // Clears what isActive and tailTime remembered, before a new query.
  void forgetActivity() { activeMemo_ = false; }
  void forgetTailTime() { tailCache_ = -1.0f; }
  // Values per second at which the output last changed (0 for audio), so
  // that a module reading it can follow as finely.
  float controlRate() const { return controlRate_; }

 protected:
  Module* inputModule(std::int32_t i) const { return inputConnected(i) ? inputs_[i].source : nullptr; }
  Module* firstVoiceTwin() const { return voice_->firstVoiceModuleAt(index_); }

  VoiceContext* voice() const { return voice_; }
  InstrumentContext* instrument() const { return instrument_; }
  float sampleRate() const { return sampleRate_; }
  std::int32_t blockSize() const { return blockSize_; }
  void setControlRate(float valuesPerSecond) { controlRate_ = valuesPerSecond; }
  void keepOutputsApartFromInputs() { releasesInputsFirst_ = false; }

  // The follow-input form of isActive: active while the source at input 0 is.
  bool followInputActivity(bool remember);
  // isActive's memo: once true it stands until the graph's next query.
  bool rememberedActive() const { return activeMemo_; }
  void rememberActive() { activeMemo_ = true; }

  void resetSmoothing();
  void advanceSmoothing(std::int32_t frames);
  // Called by setParameter before it stores a new value, so that a jump
  // while the module sounds is glided over instead of clicking.
  void smoothParameterChange(std::int32_t slot, float newValue, float oldValue);
  ControlResolution finestControl(std::int32_t frames) const;

 private:
  float controlRate_ = 0.0f;
  bool hasRun_ = false;
  std::unique_ptr<ParameterSlot[]> parameterSlots_;
  VoiceContext* voice_;
  InstrumentContext* instrument_;
  std::int32_t blockSize_ = 0;
  float sampleRate_ = 0.0f;
  std::int32_t outputCount_;
  std::int32_t slotCount_;
  std::int32_t index_;
  SignalBlock* outputs_[kMaxOutputs] = {};
  std::int32_t consumerCount_[kMaxOutputs] = {};
  bool marked_ = false;
  bool activeMemo_ = false;
  bool releasesInputsFirst_ = true;
  float tailCache_ = -1.0f;
  std::int32_t typeCode_;
  std::int32_t inputCount_;
  InputLink inputs_[kMaxInputs];
  // Blocks of this module's outputs when its graph lends none.
  std::unique_ptr<SignalBlock> ownedOutputs_[kMaxOutputs];
};

}  // namespace nightjar
