// An instrument: one channel of the song with its event queues, 32 voices,
// note handling and voice allocation, its instrument-level graphs, and the
// silence detection that tells the player when it has died away.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/event.h"
#include "engine/module_graph.h"
#include "engine/voice.h"
#include "framework/voice_context.h"

namespace nightjar {

inline constexpr std::int32_t kVoiceCount = 32;
inline constexpr std::int32_t kNoteCount = 128;

// The process-wide tables that instruments read while they play: the
// interpolation kernel, the noise lattice and the note bank's phase tables.
// Built once, by the first call; the synthesizer builds them on one thread
// while it builds its instruments on another.
void buildSharedTables();

class Instrument : public InstrumentContext {
 public:
  Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  void setInstrumentSampleRate(float rate);
  // The block size every voice graph and its modules work with.
  void setVoiceBlockSize(std::int32_t frames);
  void setTempo(float beatsPerMinute);
  // prepare on every module: shared modulation, each voice's graphs, then the instrument graph.
  void prepareModules();

  // Posting: each takes effect at the start of the next rendered block.
  void postNoteOn(std::int32_t note, std::int32_t velocity);
  void postNoteOff(std::int32_t note);
  void postSetParameter(std::int32_t address, float value);
  void postPatchCommand(const PatchCommandPayload& command);
  void postModRouting(const ModRoutingPayload& routing);
  void post(const Event& event);

  // Dispatches the due events and carries the others, `blockLength` samples closer.
  void consumeEvents(std::int32_t blockLength);
  // Renders one block and adds it into `bus`.
  void renderInstrument(SignalBlock& bus);

  Voice& voice(std::int32_t i) { return *voices_[static_cast<std::size_t>(i)]; }
  std::int32_t chooseVoice(std::int32_t note) const;

  bool active = false;
  std::int32_t playMode = 0;  // 0 polyphonic, 1 monophonic (legato)
  float glideTime = 0.0f;
  float glideShape = 0.0f;
  std::int32_t retriggerVelocity = 0;
  std::int32_t velocityToLevel = 0;

  BlockPool pool{2, 256};
  ModuleGraph instrumentGraph{GraphRole::Instrument, &pool};
  ModuleGraph sharedModGraph{GraphRole::SharedModulation, nullptr};

 private:
  void dispatch(const Event& event);
  void handleNoteOn(std::int32_t note, std::int32_t velocity);
  void handleNoteOff(std::int32_t note);
  void handleSetParameter(std::int32_t address, float value);
  void handleSettings(const ParameterAddress& target, float value);
  void handlePatchCommand(const PatchCommandPayload& command);
  void handleModRouting(const ModRoutingPayload& routing);
  void routeParameter(Module* target, std::int32_t parameter, const ModuleGraph& sourceGraph,
                      const ModRoutingPayload& routing);

  void releaseNote(std::int32_t note);
  void removeFromStack(std::int32_t note);
  void pushOnStack(std::int32_t note);
  void startFreshNote();

  std::array<std::unique_ptr<EventQueue>, 2> queues_;  // post queue, then spare queue
  std::array<std::unique_ptr<Voice>, kVoiceCount> voices_;
  Voice* currentVoice_ = nullptr;
  std::array<std::int32_t, kNoteCount> noteStack_{};
  std::int32_t noteStackCount_ = 0;
  float outputLevel_ = 0.0f;
  float silenceTime_ = 0.0f;
};

}  // namespace nightjar
