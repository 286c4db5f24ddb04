// An instrument ready for patches, as the player sets one up.
#pragma once

#include <memory>

#include "engine/instrument.h"
#include "tests/support/test_modules.h"

namespace nightjar::testing {

inline std::unique_ptr<Instrument> makeInstrument() {
  buildSharedTables();
  auto instrument = std::make_unique<Instrument>();
  instrument->setInstrumentSampleRate(44100.0f);
  instrument->setVoiceBlockSize(256);
  instrument->setTempo(250.0f);
  return instrument;
}

inline void create(Instrument& instrument, std::int32_t kind, std::int32_t type, std::int32_t slot) {
  instrument.postPatchCommand({.kind = kind, .command = CreateModule, .moduleType = type, .moduleIndex = slot});
}

inline void connect(Instrument& instrument, std::int32_t kind, std::int32_t source, std::int32_t dest,
                    std::int32_t input, std::int32_t output = 0) {
  instrument.postPatchCommand({.kind = kind,
                               .command = Connect,
                               .moduleIndex = source,
                               .sourceOutput = output,
                               .destModule = dest,
                               .destInput = input});
}

// A GateSource in voice slot 1 of every voice feeding a mixer at the voice
// output, and a voice mix feeding the instrument output.
inline void buildGatePatch(Instrument& instrument) {
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    Voice& voice = instrument.voice(v);
    voice.voiceGraph.installModule(std::make_unique<GateSource>(ModulePlace{&voice, &instrument, 1, 99}));
  }
  create(instrument, 0, 3, 32);
  create(instrument, 1, 4, 0);
  create(instrument, 1, 5, 29);
  connect(instrument, 0, 1, 32, 0);
  connect(instrument, 1, 0, 29, 0);
  instrument.consumeEvents(0);
}

inline GateSource& gateSource(Instrument& instrument, std::int32_t voice) {
  return static_cast<GateSource&>(*instrument.voice(voice).voiceGraph.moduleAt(1));
}

}  // namespace nightjar::testing
