// Cost of the whole synthesizer: start-up up to the first rendered block, and
// one engine voice per sample, for a plain oscillator patch and for the voice
// of every instrument of the song. scripts/bench runs these in the tree being
// measured and in an older one, so they use only long-standing interfaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "dsp/interpolation_kernel.h"
#include "engine/instrument.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "song_image/song_image.h"

namespace nightjar {
namespace {

constexpr std::int32_t kFrames = 256;
constexpr float kRate = 44100.0f;

// A fresh process runs this first (scripts/bench filters for it), so the
// process-wide tables are part of the figure, as they are in the program.
// The program never takes its synthesizer down, so neither does the timing.
void startUp(benchmark::State& state) {
  std::unique_ptr<Synthesizer> synthesizer;
  std::unique_ptr<Sequencer> sequencer;
  for (auto _ : state) {
    synthesizer = std::make_unique<Synthesizer>(compiledSong);
    sequencer = std::make_unique<Sequencer>(*synthesizer);
    std::int16_t block[2 * kFrames];
    sequencer->renderBlock(block);
    benchmark::DoNotOptimize(block[0]);
  }
}
BENCHMARK(startUp)->Iterations(1)->Unit(benchmark::kMillisecond);

void setVoiceSampleCounter(benchmark::State& state) {
  state.counters["ns_per_voice_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Holds note 60 on voice 0 and renders it block after block into the
// instrument's voice mix.
void renderHeldVoice(benchmark::State& state, Instrument& instrument) {
  SignalBlock& mix = *instrument.instrumentGraph.moduleAt(0)->outputBlock(0);
  Voice& voice = instrument.voice(0);
  voice.startNote(100, 60.0f, 60, false);
  for (int warmUp = 0; warmUp < 8; ++warmUp) voice.renderVoice(mix, kFrames, instrument.velocityToLevel == 1);
  for (auto _ : state) {
    voice.renderVoice(mix, kFrames, instrument.velocityToLevel == 1);
    benchmark::DoNotOptimize(mix.channel(0)[0]);
  }
  setVoiceSampleCounter(state);
}

void create(Instrument& instrument, std::int32_t kind, std::int32_t type, std::int32_t slot) {
  instrument.postPatchCommand({.kind = kind, .command = CreateModule, .moduleType = type, .moduleIndex = slot});
}

void connect(Instrument& instrument, std::int32_t kind, std::int32_t source, std::int32_t dest, std::int32_t input) {
  instrument.postPatchCommand(
      {.kind = kind, .command = Connect, .moduleIndex = source, .destModule = dest, .destInput = input});
}

// A single mip-map sawtooth straight into the voice output.
void plainOscillatorVoice(benchmark::State& state) {
  buildInterpolationKernel();
  auto instrument = std::make_unique<Instrument>();
  instrument->setInstrumentSampleRate(kRate);
  instrument->setVoiceBlockSize(kFrames);
  instrument->setTempo(250.0f);
  create(*instrument, 0, 16, 1);  // oscillator
  create(*instrument, 0, 3, 32);  // voice output
  create(*instrument, 1, 4, 0);   // voice mix
  create(*instrument, 1, 5, 29);  // instrument output
  connect(*instrument, 0, 1, 32, 0);
  connect(*instrument, 1, 0, 29, 0);
  // Slot 1, parameter 17: the first program step, a sawtooth series.
  instrument->postSetParameter(1 * 1000 + 17 * 10, 1.0f);
  instrument->consumeEvents(0);
  instrument->prepareModules();
  renderHeldVoice(state, *instrument);
}
BENCHMARK(plainOscillatorVoice);

// Voice 0 of song instrument `range(0)`; scripts/bench reports the dearest.
void songVoice(benchmark::State& state) {
  static const auto synthesizer = std::make_unique<Synthesizer>(compiledSong);
  renderHeldVoice(state, synthesizer->instrument(static_cast<std::int32_t>(state.range(0))));
}
BENCHMARK(songVoice)->DenseRange(0, kInstrumentCount - 1);

}  // namespace
}  // namespace nightjar
