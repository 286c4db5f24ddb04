// Cost of each effect module per stereo frame, with song-like settings.
#include <benchmark/benchmark.h>

#include "dsp/gradient_noise.h"
#include "modules/chorus.h"
#include "modules/echo.h"
#include "modules/panner.h"
#include "modules/reverb.h"
#include "modules/shelving_eq.h"
#include "modules/waveshaper.h"
#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;

// Sets parameters 1, 2, ... to `values`.
template <class Effect, std::size_t N>
void setAll(Effect& effect, const float (&values)[N]) {
  // Parameter numbers start at 1, so value n goes to parameter n + 1; for example {0.3f, 2.0f}
  // sets parameter 1 to 0.3 and parameter 2 to 2.0.
  for (std::size_t n = 0; n < N; ++n) effect.setParameter(static_cast<std::int32_t>(n + 1), values[n]);
}

// Processes blocks of noise-like input; the rate counter is frames per second,
// whose inverse is the cost per stereo frame.
template <class Effect, class Configure>
void processBlocks(benchmark::State& state, std::int32_t typeCode, Configure configure) {
  EffectHarness<Effect> harness(typeCode);
  configure(harness.effect);
  // One block runs before the timed loop, so work done on a module's first block stays out of the
  // figure.
  harness.run(testing::Stereo(testing::kBlock));
  // The input is a 441 Hz sine at level 0.5. It is copied into the source block once, so every
  // timed iteration processes the same samples.
  const testing::Stereo input = testing::sine(testing::kBlock, 441.0, 0.5f);
  for (int c = 0; c < 2; ++c)
    for (std::int32_t j = 0; j < testing::kBlock; ++j)
      harness.sourceBlock.channel(c)[j] = input[c][static_cast<std::size_t>(j)];
  for (auto _ : state) {
    // Only process is timed. The source block is never refilled, so this loop contains no copying.
    harness.effect.process(testing::kBlock);
    benchmark::DoNotOptimize(harness.outputBlock.channel(0)[0]);
  }
  // Iterations times kBlock frames, counted as a rate and inverted, reports the time per stereo
  // frame.
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * testing::kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void panner(benchmark::State& state) {
  processBlocks<Panner>(state, 6, [](Panner& p) { setAll(p, {0.3f, 2.0f}); });
}
BENCHMARK(panner);

void reverb(benchmark::State& state) {
  processBlocks<ReverbModule>(state, 12, [](ReverbModule& r) {
    setAll(r, {0.0f, 0.0f, 40.0f, -20.0f, -60.0f, 0.2f, 0.015f, 0.0f, 0.0f, -3.0f, -10.0f});
  });
}
BENCHMARK(reverb);

void chorus(benchmark::State& state) {
  // The noise tables are built before the harness constructs the chorus.
  initNoiseTables();
  processBlocks<Chorus>(state, 11, [](Chorus& c) {
    setAll(c, {4.0f, 0.012f, 0.003f, 0.5f, 1.0f, 0.5f, 0.001f, 0.0f, -3.0f, 0.5f, 0.5f});
  });
}
BENCHMARK(chorus);

void echo(benchmark::State& state) {
  processBlocks<Echo>(state, 10, [](Echo& e) {
    setAll(e, {5.0f, 0.0f, -6.0f, 0.0f, -6.0f, 2.0f, 1.0f, 40.0f, 2.0f, 100.0f});
  });
}
BENCHMARK(echo);

void waveshaper(benchmark::State& state) {
  processBlocks<Waveshaper>(state, 15, [](Waveshaper& w) { setAll(w, {1.0f, 12.0f, -6.0f, 0.3f}); });
}
BENCHMARK(waveshaper);

// The tanh curve, which every waveshaper of the song uses.
void waveshaperTanh(benchmark::State& state) {
  // This differs from the waveshaper case only in parameter 1, 0 instead of 1, which selects the
  // tanh curve.
  processBlocks<Waveshaper>(state, 15, [](Waveshaper& w) { setAll(w, {0.0f, 12.0f, -6.0f, 0.3f}); });
}
BENCHMARK(waveshaperTanh);

void shelvingEq(benchmark::State& state) {
  // Parameters 1 to 4: gains of +3 and -3 at corner frequencies of 200 and 6000.
  processBlocks<ShelvingEq>(state, 13, [](ShelvingEq& q) { setAll(q, {3.0f, -3.0f, 200.0f, 6000.0f}); });
}
BENCHMARK(shelvingEq);

}  // namespace
}  // namespace nightjar
