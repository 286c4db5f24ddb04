// Cost of each effect module per stereo frame, with song-like settings.
#include <benchmark/benchmark.h>

#include "modules/panner.h"
#include "modules/reverb.h"
#include "tests/modules/effect_harness.h"

namespace nightjar {
namespace {

using testing::EffectHarness;

// Processes blocks of noise-like input; the rate counter is frames per second,
// whose inverse is the cost per stereo frame.
template <class Effect, class Configure>
void processBlocks(benchmark::State& state, std::int32_t typeCode, Configure configure) {
  EffectHarness<Effect> harness(typeCode);
  configure(harness.effect);
  harness.run(testing::Stereo(testing::kBlock));
  const testing::Stereo input = testing::sine(testing::kBlock, 441.0, 0.5f);
  for (int c = 0; c < 2; ++c)
    for (std::int32_t j = 0; j < testing::kBlock; ++j) harness.sourceBlock.channel(c)[j] = input[c][static_cast<std::size_t>(j)];
  for (auto _ : state) {
    harness.effect.process(testing::kBlock);
    benchmark::DoNotOptimize(harness.outputBlock.channel(0)[0]);
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * testing::kBlock,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void panner(benchmark::State& state) {
  processBlocks<Panner>(state, 6, [](Panner& p) {
    p.setParameter(2, 2.0f);
    p.setParameter(1, 0.3f);
  });
}
BENCHMARK(panner);

void reverb(benchmark::State& state) {
  processBlocks<ReverbModule>(state, 12, [](ReverbModule& r) {
    const float settings[] = {0, 0, 40.0f, -20.0f, -60.0f, 0.2f, 0.015f, 0, 0, -3.0f, -10.0f};
    for (int n = 1; n <= 11; ++n) r.setParameter(n, settings[n - 1]);
  });
}
BENCHMARK(reverb);

}  // namespace
}  // namespace nightjar
