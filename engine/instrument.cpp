/*
 * Turns posted events into voice and graph changes and renders the instrument one block at a time.
 * Events wait in a locked queue until renderInstrument drains it at the start of each block.
 * dispatch then sends notes through a note stack to voice allocation, and sends parameters, patch
 * commands and modulation routes to the voice, per-voice modulation, shared modulation or
 * instrument graph. Each voice-level change is applied to every voice alike. After rendering, a
 * smoothed output level and a silence timer decide when the instrument goes inactive.
 */
#include "engine/instrument.h"

#include <cmath>

#include "dsp/elementary_functions.h"
#include "dsp/gradient_noise.h"
#include "dsp/interpolation_kernel.h"
#include "modules/module_registry.h"
#include "modules/note_bank_synthesis.h"

namespace nightjar {

namespace {
// Modulation slots below this belong to the shared modulation graph, which has exactly this many
// slots; slots from here up address each voice's own modulation graph.
constexpr std::int32_t kSharedModulationSlots = 16;
constexpr float kSilenceThreshold = 0.00005f;
// An event this many samples or less from due takes effect in the current block.
constexpr std::int32_t kDueWithin = 4;

float pitchOf(std::int32_t note) { return static_cast<float>(note); }
bool validNote(std::int32_t note) { return note >= 0 && note < kNoteCount; }
}  // namespace

void buildSharedTables() {
  // The note bank's phase tables first: the first oscillator built needs them.
  buildPhaseTables();
  buildInterpolationKernel();
  initNoiseTables();
}

Instrument::Instrument() {
  pool.grow();
  // make_unique_for_overwrite's job, which the browser build's C++ library
  // does not have yet: `new` without braces leaves the slots unwritten.
  for (auto& queue : queues_) queue = std::unique_ptr<EventQueue>(new EventQueue);
  for (std::int32_t i = 0; i < kVoiceCount; ++i) voices_[i] = std::make_unique<Voice>(*this, pool, i == 0);
  for (auto& voice : voices_) voice->firstVoice = voices_[0].get();
}

void Instrument::setInstrumentSampleRate(float rate) {
  sampleRate = rate;
  for (auto& voice : voices_) voice->setSampleRate(rate);
  instrumentGraph.setSampleRateAll(rate);
  sharedModGraph.setSampleRateAll(rate);
}

void Instrument::setVoiceBlockSize(std::int32_t frames) {
  blockSize = frames;
  for (auto& voice : voices_) {
    voice->blockSize = frames;
    voice->voiceModGraph.setBlockSizeAll(frames);
    voice->voiceGraph.setBlockSizeAll(frames);
  }
}

void Instrument::setTempo(float beatsPerMinute) {
  tempo = beatsPerMinute;
  beatsPerSecond = tempo * 0.0166666675f;
  songBeats = 0.0f;
}

void Instrument::prepareModules() {
  sharedModGraph.prepareAll();
  for (auto& voice : voices_) {
    voice->voiceModGraph.prepareAll();
    voice->voiceGraph.prepareAll();
  }
  instrumentGraph.prepareAll();
}

void Instrument::post(const Event& event) {
  // The lock keeps a post from another thread out while consumeEvents, which holds the same lock,
  // drains and swaps the queues. Posts always go to queues_[0], whichever queue that is after the
  // last swap.
  EventQueue& queue = *queues_[0];
  queue.lock.enter();
  queue.append(event);
  queue.lock.leave();
}

void Instrument::postNoteOn(std::int32_t note, std::int32_t velocity) {
  // Fields not named here are zero, so delay is 0 and the next consumeEvents dispatches the note;
  // only post itself can carry a delay.
  post(Event{.type = NoteOn, .note = note, .velocity = velocity});
}

void Instrument::postNoteOff(std::int32_t note) { post(Event{.type = NoteOff, .note = note}); }

void Instrument::postSetParameter(std::int32_t address, float value) {
  post(Event{.type = SetParameter, .address = address, .value = value});
}

void Instrument::postPatchCommand(const PatchCommandPayload& command) {
  post(Event{.type = PatchCommand, .patchCommand = command});
}

void Instrument::postModRouting(const ModRoutingPayload& routing) {
  post(Event{.type = ModRouting, .modRouting = routing});
}

void Instrument::consumeEvents(std::int32_t blockLength) {
  EventQueue& posted = *queues_[0];
  EventQueue& spare = *queues_[1];
  posted.lock.enter();
  spare.lock.enter();
  // Due events are dispatched at once; the rest have their delay cut by the block length and move
  // to the spare queue. With 128-frame blocks, delay 300 is carried as 172, then 44, then -84, and
  // the event is dispatched in the fourth block.
  for (std::int32_t i = 0; i < posted.count; ++i) {
    Event& event = posted.at(i);
    if (event.delay < kDueWithin) {
      dispatch(event);
    } else {
      event.delay -= blockLength;
      spare.append(event);
    }
  }
  // After the swap, the spare, which now holds the carried events, becomes the post queue, and the
  // emptied queue becomes the next spare. Both locks are still held, so no post lands in between.
  posted.count = 0;
  std::swap(queues_[0], queues_[1]);
  queues_[0]->lock.leave();
  queues_[1]->lock.leave();
}

void Instrument::dispatch(const Event& event) {
  switch (event.type) {
    case NoteOn: handleNoteOn(event.note, event.velocity); break;
    case NoteOff: handleNoteOff(event.note); break;
    case SetParameter: handleSetParameter(event.address, event.value); break;
    case PatchCommand: handlePatchCommand(event.patchCommand); break;
    case ModRouting: handleModRouting(event.modRouting); break;
    default: break;
  }
}

// Takes the first inactive voice if there is one. Otherwise it scores each voice: 400 if its gate
// is off, 400 more for the same note, plus up to 500 as its smoothed level falls. A held voice on
// another note at level 0 scores 500. A released voice on the same note with levels summing to 2
// scores 800 + 183 = 983 and wins. On a tie the lower index wins.
std::int32_t Instrument::chooseVoice(std::int32_t note) const {
  std::int32_t best = 0;
  std::int32_t bestScore = -1;
  for (std::int32_t i = 0; i < kVoiceCount; ++i) {
    const Voice& candidate = *voices_[i];
    if (!candidate.isVoiceActive()) return i;
    std::int32_t score = candidate.gate ? 0 : 400;
    if (candidate.note == note) score += 400;
    score += static_cast<std::int32_t>(500.0f * math::exp(-0.5f * (candidate.level[0] + candidate.level[1])));
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

void Instrument::releaseNote(std::int32_t note) {
  for (auto& voice : voices_)
    if (voice->note == note && voice->gate) voice->releaseVoice();
}

void Instrument::removeFromStack(std::int32_t note) {
  for (std::int32_t i = 0; i < noteStackCount_; ++i) {
    if (noteStack_[i] != note) continue;
    for (std::int32_t j = i + 1; j < noteStackCount_; ++j) noteStack_[j - 1] = noteStack_[j];
    noteStackCount_ -= 1;
    return;
  }
}

void Instrument::pushOnStack(std::int32_t note) {
  // Beyond 128 entries a push is dropped. Each note is removed before it is pushed, and a
  // retrigger empties the stack, so a note appears at most once.
  if (noteStackCount_ < kNoteCount) noteStack_[noteStackCount_++] = note;
}

void Instrument::startFreshNote() {
  outputLevel_ = 0.0f;
  active = true;
  silenceTime_ = 0.0f;
}

void Instrument::handleNoteOn(std::int32_t note, std::int32_t velocity) {
  if (!validNote(note)) return;
  removeFromStack(note);
  pushOnStack(note);
  if (playMode == 0) {
    startFreshNote();
    releaseNote(note);
    Voice& chosen = voice(chooseVoice(note));
    chosen.startNote(velocity, pitchOf(note), note, false);
    currentVoice_ = &chosen;
  } else if (playMode == 1) {
    // Monophonic: if there is a current voice and the velocity is below retriggerVelocity, the
    // note plays legato, gliding the current voice to it without restarting its graphs.
    const bool retrigger = velocity >= retriggerVelocity;
    if (currentVoice_ != nullptr && !retrigger) {
      currentVoice_->glideTo(note, pitchOf(note), glideTime, glideShape);
      return;
    }
    if (currentVoice_ == nullptr) startFreshNote();
    Voice& chosen = voice(chooseVoice(note));
    if (retrigger) {
      // A retrigger releases the old voice when allocation picked a different one, and restarts
      // the stack with only this note, so a note-off no longer returns to earlier held notes.
      if (currentVoice_ != nullptr && currentVoice_ != &chosen) currentVoice_->releaseVoice();
      noteStackCount_ = 0;
      pushOnStack(note);
    }
    currentVoice_ = &chosen;
    chosen.startNote(velocity, pitchOf(note), note, true);
  }
}

void Instrument::handleNoteOff(std::int32_t note) {
  if (!validNote(note)) return;
  removeFromStack(note);
  if (playMode == 0) {
    // Polyphonic: the current voice becomes an active voice playing the newest held note (the last
    // such voice in order), or stays null.
    releaseNote(note);
    currentVoice_ = nullptr;
    if (noteStackCount_ == 0) return;
    const std::int32_t top = noteStack_[noteStackCount_ - 1];
    for (auto& candidate : voices_)
      if (candidate->note == top && candidate->isVoiceActive()) currentVoice_ = candidate.get();
    return;
  }
  // Monophonic: when no held note is left the voice is released; otherwise it glides back to the
  // newest held note. Holding 60, playing 64 legato and releasing 64 returns to 60.
  if (noteStackCount_ == 0) {
    if (currentVoice_ != nullptr) currentVoice_->releaseVoice();
    currentVoice_ = nullptr;
  } else if (currentVoice_ != nullptr) {
    const std::int32_t top = noteStack_[noteStackCount_ - 1];
    currentVoice_->glideTo(top, pitchOf(top), glideTime, glideShape);
  }
}

void Instrument::handleSetParameter(std::int32_t address, float value) {
  // Address 2017030 decodes to graph 2, slot 17, number 3. Slot 17 is 16 or more, so every voice's
  // own modulation graph gets the change; slot 5 would go to the shared graph.
  const ParameterAddress target = ParameterAddress::decode(address);
  switch (target.graph) {
    case kVoiceGraphKind:
      for (auto& voice : voices_) voice->voiceGraph.setParameterAt(target, value);
      break;
    case kInstrumentGraphKind: instrumentGraph.setParameterAt(target, value); break;
    case kModulationGraphKind:
      if (target.slot < kSharedModulationSlots) {
        sharedModGraph.setParameterAt(target, value);
      } else {
        for (auto& voice : voices_) voice->voiceModGraph.setParameterAt(target, value);
      }
      break;
    case kSettingsKind: handleSettings(target, value); break;
    default: break;
  }
}

void Instrument::handleSettings(const ParameterAddress& target, float rawValue) {
  if (target.slot != 0) return;
  const float value = clampedSetting(target.number, rawValue);
  switch (target.number) {
    case kPlayModeSetting:
      playMode = static_cast<std::int32_t>(value);
      // Entering monophonic mode releases every held voice except the current one and drops their
      // notes from the stack, so a later note-off never glides back to them.
      if (playMode == 1) {
        for (auto& voice : voices_) {
          if (voice.get() == currentVoice_ || !voice->gate) continue;
          removeFromStack(voice->note);
          voice->releaseVoice();
        }
      }
      break;
    case kGlideTimeSetting: glideTime = value; break;
    case kGlideShapeSetting: glideShape = value; break;
    case kRetriggerVelocitySetting: retriggerVelocity = static_cast<std::int32_t>(value); break;
    case kVelocityToLevelSetting: velocityToLevel = static_cast<std::int32_t>(value); break;
    default: break;
  }
}

void Instrument::handlePatchCommand(const PatchCommandPayload& command) {
  const std::int32_t slot = command.moduleIndex;
  const auto apply = [&](ModuleGraph& graph, VoiceContext* owner) {
    if (command.command == CreateModule) {
      graph.createModule(command.moduleType, slot, owner, *this);
    } else if (command.command == Connect) {
      graph.connect(command);
    }
  };
  // A kind of 0 means the voice graph, 1 the instrument graph and 2 modulation. A connection from
  // a shared slot into a per-voice modulation slot is tested first and made in each voice's graph
  // with the shared graph as source. The 16-slot shared graph would find that destination out of
  // range and ignore it.
  if (command.kind == 2 && command.command == Connect && slot < kSharedModulationSlots &&
      command.destModule >= kSharedModulationSlots) {
    for (auto& voice : voices_) voice->voiceModGraph.connect(command, &sharedModGraph);
  } else if (command.kind == 0) {
    for (auto& voice : voices_) {
      apply(voice->voiceGraph, voice.get());
      voice->followGraph();
    }
  } else if (command.kind == 2 && slot >= kSharedModulationSlots) {
    for (auto& voice : voices_) apply(voice->voiceModGraph, voice.get());
  } else if (command.kind == 1) {
    apply(instrumentGraph, nullptr);
  } else if (command.kind == 2) {
    apply(sharedModGraph, nullptr);
  }
}

void Instrument::routeParameter(Module* target, std::int32_t parameter, const ModuleGraph& sourceGraph,
                                const ModRoutingPayload& routing) {
  // The source is the modulation module in the slot decoded from sourceAddress. A missing source
  // or target, or a parameter slot outside the target's range, drops the operation.
  Module* source = sourceGraph.moduleAt(RouteSource::decode(routing.sourceAddress).slot);
  if (target == nullptr || source == nullptr || parameter < 0 || parameter >= target->slotCount()) return;
  ParameterSlot& slot = target->parameterSlot(parameter);
  if (routing.op == AddRoute) {
    slot.addRoute({source, routing.sourceAddress, routing.amount});
    return;
  }
  // Other operations act on the first route with the same sourceAddress, the route's key:
  // SetAmount changes its amount and RemoveRoute resets it to a default route. With no match
  // nothing happens.
  for (ModulationRoute& route : slot.routes) {
    if (route.sourceAddress != routing.sourceAddress) continue;
    switch (routing.op) {
      case SetAmount: route.amount = routing.amount; break;
      case RemoveRoute: route = ModulationRoute{}; break;
      default: break;
    }
    return;
  }
}

void Instrument::handleModRouting(const ModRoutingPayload& routing) {
  const RouteTarget target = RouteTarget::decode(routing.targetAddress);
  const std::int32_t sourceSlot = RouteSource::decode(routing.sourceAddress).slot;
  if (target.graph == kVoiceGraphKind) {
    for (auto& voice : voices_) {
      // Source slots below 16 name the shared modulation graph; higher slots name this voice's own
      // graph.
      const ModuleGraph& sourceGraph = sourceSlot < kSharedModulationSlots ? sharedModGraph : voice->voiceModGraph;
      routeParameter(voice->voiceGraph.moduleAt(target.slot), target.parameterSlot, sourceGraph, routing);
    }
  } else if (target.graph == kInstrumentGraphKind) {
    routeParameter(instrumentGraph.moduleAt(target.slot), target.parameterSlot, sharedModGraph, routing);
  }
}

void Instrument::renderInstrument(SignalBlock& bus) {
  const std::int32_t frames = bus.frameCount;
  // Events come first so that a note-on can set active before this test. While the instrument is
  // inactive nothing is processed, not even shared modulation.
  consumeEvents(frames);
  if (!active) return;
  sharedModGraph.processGraph(frames);
  // Slot 0 of the instrument graph is the voice mix. Its output block is cleared, and each active
  // voice adds its conditioned output into it before the instrument graph runs.
  Module* voiceMix = instrumentGraph.moduleAt(0);
  bool anyVoiceRendered = false;
  if (voiceMix != nullptr) {
    SignalBlock& mix = *voiceMix->outputBlock(0);
    mix.clear();
    for (auto& voice : voices_) {
      if (!voice->isVoiceActive()) continue;
      voice->renderVoice(mix, frames, velocityToLevel == 1);
      anyVoiceRendered = true;
    }
  }
  instrumentGraph.processGraph(frames);
  if (Module* output = instrumentGraph.outputModule()) {
    const SignalBlock& block = *output->outputBlock(0);
    block.addTo(bus);
    const float* left = block.channel(0);
    const float* right = block.channel(1);
    // The level follows the absolute value of (left + right) times 0.707106 with a one-pole
    // smoother that moves 2.5% of the way each frame.
    for (std::int32_t j = 0; j < block.frameCount; ++j)
      outputLevel_ += (std::abs((left[j] + right[j]) * 0.707106f) - outputLevel_) * 0.025f;
  }
  if (outputLevel_ > kSilenceThreshold) {
    silenceTime_ = 0.0f;
  } else {
    silenceTime_ += static_cast<float>(frames) / sampleRate;
  }
  // The tail only matters once no voice plays; walking the graphs for it
  // every block would be wasted while one does.
  if (anyVoiceRendered) return;
  // Voice 0's graph stands for every voice, since patch commands build the same graph in each. The
  // instrument stops once silence outlasts the voice tail and the instrument tail together.
  const float tail = voice(0).voiceGraph.tailTimeOf() + instrumentGraph.tailTimeOf();
  if (silenceTime_ > tail) active = false;
}

}  // namespace nightjar
