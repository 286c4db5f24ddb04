// Cost per sample of one voice's multimode filter (a stereo frame) for each core.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "tests/modules/filter_harness.h"

namespace nightjar {
namespace {

using filter_testing::ControlRoute;
using filter_testing::FilterRig;
using filter_testing::kBlock;

struct Setting {
  float type, cutoff, resonance, peakWidth;
  std::int32_t controlStep;  // frames per evaluation of the parameters: kBlock when nothing modulates them
  float inputLevel;
};

// Processes blocks of a tone through a voice's filter; the rate counter is
// frames per second, whose inverse is the cost per stereo frame.
void processBlocks(benchmark::State& state, const Setting& setting) {
  FilterRig rig(true, 48.0f);
  rig.set(1, setting.type).set(2, setting.cutoff).set(3, setting.resonance).set(4, setting.peakWidth);
  ControlRoute cutoffRoute(rig, 0, setting.controlStep);
  cutoffRoute.setBlock(0.0f, 0.0f);
  const std::vector<float> tone = filter_testing::sine(kBlock, 441.0, setting.inputLevel);
  rig.run(tone);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c) std::copy(tone.begin(), tone.end(), rig.source.block.channel(c));
    rig.filter.process(kBlock);
    benchmark::DoNotOptimize(rig.output.channel(0)[0]);
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Fourth-order low-pass with its resonant peak.
void cascade(benchmark::State& state) { processBlocks(state, {2.0f, 24.0f, 0.4f, 0.5f, kBlock, 0.5f}); }
BENCHMARK(cascade);

// The same, redesigned every fourth frame as under a fast modulation source.
void cascadeModulated(benchmark::State& state) { processBlocks(state, {2.0f, 24.0f, 0.4f, 0.5f, 4, 0.5f}); }
BENCHMARK(cascadeModulated);

void ladder(benchmark::State& state) { processBlocks(state, {12.0f, 24.0f, 0.5f, 0.0f, kBlock, 0.5f}); }
BENCHMARK(ladder);

void logLadder(benchmark::State& state) { processBlocks(state, {23.0f, 24.0f, 0.5f, 0.0f, kBlock, 0.5f}); }
BENCHMARK(logLadder);

// A silent input keeps the estimate at exactly zero, which never converges:
// every sample runs all 50 rounds.
void logLadderSilent(benchmark::State& state) { processBlocks(state, {23.0f, 24.0f, 0.5f, 0.0f, kBlock, 0.0f}); }
BENCHMARK(logLadderSilent);

}  // namespace
}  // namespace nightjar
