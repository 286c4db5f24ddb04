// Voice 0 and voice 1 of one instrument, each with a wavetable oscillator at
// the same slot of its sound graph, driven without the engine.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/interpolation_kernel.h"
#include "modules/wavetable_oscillator.h"
#include "tests/modules/effect_harness.h"

namespace nightjar::testing {

inline constexpr std::int32_t kOscillatorSlot = 3;

class OscillatorRig {
 public:
  OscillatorRig() {
    buildInterpolationKernel();  // as the first instrument does
    voice0.soundSlots = slots0;
    voice1.soundSlots = slots1;
    voice1.firstVoice = &voice0;
    first = make(voice0, slots0, output0);
    second = make(voice1, slots1, output1);
    setPitch(69.0f);
  }

  // Sets parameters on both voices, as the engine does for a voice graph.
  void set(std::int32_t number, float value) {
    first->setParameter(number, value);
    second->setParameter(number, value);
  }

  void setSawtooth() {
    set(17, 1.0f);
    set(18, 0.0f);
    set(19, 0.0f);
  }

  // The pitch as a note number at the start and at the end of the next block.
  void setPitch(float start, float end) {
    for (VoiceContext* voice : {&voice0, &voice1}) {
      voice->pitchSignal.setControlRate(0.0f, kRate, kBlock);
      voice->pitchSignal.channel(0)[0] = start;
      voice->pitchSignal.endValue = end;
    }
  }
  void setPitch(float note) { setPitch(note, note); }

  void start() {
    for (WavetableOscillatorModule* oscillator : {first.get(), second.get()}) {
      oscillator->prepare();
      oscillator->noteOn(voice0.pitchSignal.channel(0)[0], 100);
    }
  }

  // Plays whole blocks, at least `frames` frames.
  Stereo play(WavetableOscillatorModule& oscillator, std::size_t frames, std::int32_t block = kBlock) {
    SignalBlock& output = &oscillator == first.get() ? output0 : output1;
    const auto blockFrames = static_cast<std::size_t>(block);
    Stereo result((frames + blockFrames - 1) / blockFrames * blockFrames);
    for (std::size_t at = 0; at < result.size(); at += blockFrames) {
      oscillator.process(block);
      for (int c = 0; c < 2; ++c)
        for (std::int32_t j = 0; j < block; ++j) result[c][at + static_cast<std::size_t>(j)] = output.channel(c)[j];
    }
    return result;
  }

  InstrumentContext instrument{250.0f, 250.0f * 0.0166666675f, 0.0f, kRate, kBlock};
  VoiceContext voice0{instrument, true};
  VoiceContext voice1{instrument, false};
  Module* slots0[33] = {};
  Module* slots1[33] = {};
  SignalBlock output0{2, kBlock};
  SignalBlock output1{2, kBlock};
  std::unique_ptr<WavetableOscillatorModule> first;
  std::unique_ptr<WavetableOscillatorModule> second;

 private:
  std::unique_ptr<WavetableOscillatorModule> make(VoiceContext& voice, Module** slots, SignalBlock& output) {
    auto oscillator =
        std::make_unique<WavetableOscillatorModule>(ModulePlace{&voice, &instrument, kOscillatorSlot, 16});
    slots[kOscillatorSlot] = oscillator.get();
    oscillator->setOutputBlock(0, &output);
    oscillator->setSampleRate(kRate);
    oscillator->setBlockSize(kBlock);
    oscillator->mark();
    return oscillator;
  }
};

}  // namespace nightjar::testing
