// The few fields of an instrument and of a voice that modules read. The
// engine's Instrument and Voice build on these, so modules never include the engine.
#pragma once

#include <cstdint>

#include "framework/signal_block.h"
#include "platform/audio_format.h"

namespace nightjar {

class Module;

struct InstrumentContext {
  float tempo = 0.0f;           // beats per minute
  float beatsPerSecond = 0.0f;  // tempo x 0.0166666675
  float songBeats = 0.0f;       // song position in beats at the start of the current block
  float sampleRate = 0.0f;
  std::int32_t blockSize = 0;
};

struct VoiceContext {
  explicit VoiceContext(InstrumentContext& owner, bool isFirst)
      : instrument(&owner), isFirstVoice(isFirst), pitchSignal(1, kBlockFrames) {}

  // Active while its graph sounds, or, for a graph that does not report
  // activity, while its key is held.
  bool isVoiceActive() const { return reportsActivity ? sounding : gate; }

  // The module at `slot` of voice 0's sound graph, which owns the state that
  // all voices share (the oscillator's wavetables).
  Module* firstVoiceModuleAt(std::int32_t slot) const { return firstVoice->soundSlots[slot]; }

  InstrumentContext* instrument;
  const VoiceContext* firstVoice = this;
  Module* const* soundSlots = nullptr;  // the slots of this voice's sound graph

  bool isFirstVoice;
  SignalBlock pitchSignal;  // one value per block and its endValue: pitch as a note number
  std::int32_t velocity = 0;
  std::int32_t note = -1;
  float sampleRate = 0.0f;
  std::int32_t blockSize = 0;
  bool gate = false;
  bool renderedSinceNoteOn = false;
  bool reportsActivity = true;
  bool sounding = false;
};

}  // namespace nightjar
