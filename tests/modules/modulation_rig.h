// A voice and an instrument for driving modulation sources and envelopes
// without the engine, and a source module whose block the test fills by hand.
#pragma once

#include <cstdint>

#include "framework/module.h"

namespace nightjar::modtest {

inline constexpr float kRate = 44100.0f;
inline constexpr std::int32_t kBlock = 256;

// A module whose output the test writes: audio, or a control-rate block with
// the rate it claims in controlRate.
class HandSource : public Module {
 public:
  explicit HandSource(const ModulePlace& place) : Module(place, 1, 0, 0) { setOutputBlock(0, &block); }

  using Module::setControlRate;

  void fill(float value) {
    for (int c = 0; c < 2; ++c)
      for (std::int32_t i = 0; i < kBlock; ++i) block.channel(c)[i] = value;
    block.endValue = value;
  }

  SignalBlock block{2, kBlock};
};

struct Rig {
  Rig() { instrument.beatsPerSecond = instrument.tempo * 0.0166666675f; }

  ModulePlace voicePlace(std::int32_t index, std::int32_t typeCode) { return {&voice, &instrument, index, typeCode}; }
  ModulePlace sharedPlace(std::int32_t index, std::int32_t typeCode) { return {nullptr, &instrument, index, typeCode}; }

  // Gives the module an output block and the rates the graph would set.
  void attach(Module& module, SignalBlock& output) {
    module.setOutputBlock(0, &output);
    module.setSampleRate(kRate);
    module.setBlockSize(kBlock);
  }

  InstrumentContext instrument{250.0f, 0.0f, 0.0f, kRate, kBlock};
  VoiceContext voice{instrument, true};
};

}  // namespace nightjar::modtest
