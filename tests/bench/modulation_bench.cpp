// Cost of the modulation sources and the amplitude envelope per frame.
#include <benchmark/benchmark.h>

#include "modules/amplitude_envelope.h"
#include "modules/envelope_modulator.h"
#include "modules/lfo.h"
#include "tests/modules/modulation_rig.h"

namespace nightjar {
namespace {

using modtest::kBlock;

// The frame count is multiplied in 64 bits before it is converted to double. Counted as an
// inverted rate, it reports time per frame.
void setFramesCounter(benchmark::State& state, std::int64_t framesPerIteration) {
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * framesPerIteration),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Shape, rate in Hz: a slow cosine takes one value per block, a fast one a value per frame.
void lfo(benchmark::State& state) {
  modtest::Rig rig;
  Lfo module{rig.voicePlace(16, 17)};
  SignalBlock output{2, kBlock};
  rig.attach(module, output);
  // state.range(0) sets parameter 1, the shape, and state.range(1) sets parameter 3, the rate in
  // Hz.
  module.setParameter(1, static_cast<float>(state.range(0)));
  module.setParameter(3, static_cast<float>(state.range(1)));
  module.setParameter(4, 1.0f);
  module.noteOn(60.0f, 100);
  for (auto _ : state) {
    module.process(kBlock);
    benchmark::DoNotOptimize(output.endValue);
  }
  setFramesCounter(state, kBlock);
}
// Three cases: shape 0 at 1 Hz, shape 4 at 4 Hz, and shape 0 at 500 Hz.
BENCHMARK(lfo)->Args({0, 1})->Args({4, 4})->Args({0, 500});

// A whole note per iteration: 0.37 s held, 0.37 s released, with the song's usual settings.
template <class Envelope>
void envelopeNote(benchmark::State& state, std::int32_t typeCode, float sustain) {
  modtest::Rig rig;
  modtest::HandSource source{rig.voicePlace(0, 0)};
  // A constant 0.5 source. It is wired to input 0 only when the module has an input at all.
  source.fill(0.5f);
  Envelope module{rig.voicePlace(1, typeCode)};
  SignalBlock output{2, kBlock};
  rig.attach(module, output);
  if (module.inputCount() > 0) module.setInput(0, {&source, 0});
  // Each pair is {parameter number, value}. Parameter 7 takes the sustain argument: -6 for the
  // amplitude envelope and 0.5 for the envelope modulator.
  const float settings[][2] = {{1, 0},       {2, 1},    {3, 1},     {4, 1},     {5, 0.02f}, {6, 0.2f},
                               {7, sustain}, {8, 0.3f}, {11, 0.7f}, {12, 0.7f}, {13, 0.7f}};
  for (const auto& s : settings) module.setParameter(static_cast<std::int32_t>(s[0]), s[1]);
  constexpr std::int32_t kBlocksPerHalf = 64;
  for (auto _ : state) {
    // Each iteration starts a new note on the module left released by the previous iteration, so
    // every iteration covers a full hold and a full release.
    module.noteOn(60.0f, 100);
    for (std::int32_t b = 0; b < kBlocksPerHalf; ++b) module.process(kBlock);
    module.noteOff();
    for (std::int32_t b = 0; b < kBlocksPerHalf; ++b) module.process(kBlock);
    benchmark::DoNotOptimize(output.channel(0)[0]);
  }
  // Each iteration renders 2 × 64 blocks of kBlock frames, half of them held and half released.
  setFramesCounter(state, 2 * kBlocksPerHalf * kBlock);
}

// Type code 2, with a sustain value of -6.
void amplitudeEnvelope(benchmark::State& state) { envelopeNote<AmpEnvelopeModule>(state, 2, -6.0f); }
BENCHMARK(amplitudeEnvelope);

// Type code 18, with a sustain value of 0.5.
void envelopeModulator(benchmark::State& state) { envelopeNote<EnvelopeModule>(state, 18, 0.5f); }
BENCHMARK(envelopeModulator);

}  // namespace
}  // namespace nightjar
