// Cost of the wavetable oscillator: per voice and output frame in each layout,
// and the start-up work of the interpolation kernel design and the table builds.
#include <benchmark/benchmark.h>

#include "dsp/equiripple_design.h"
#include "modules/note_bank_synthesis.h"
#include "tests/modules/oscillator_rig.h"

namespace nightjar {
namespace {

using testing::kBlock;
using testing::OscillatorRig;

// Runs first, while the process-wide phase tables do not exist yet.
void phaseTablesFirstBuild(benchmark::State& state) {
  for (auto _ : state) buildPhaseTables();
}
BENCHMARK(phaseTablesFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 767-tap prototype of the interpolation kernel, as the first instrument designs it.
void kernelDesign(benchmark::State& state) {
  for (auto _ : state) {
    FirKernel kernel;
    designLowpassFir(kernel, 767, 2, 0.00703125, 0.005078125, -85.0, 0.08);
    benchmark::DoNotOptimize(kernel.taps.data());
  }
}
BENCHMARK(kernelDesign)->Unit(benchmark::kMillisecond);

Spectrum sawtooth() {
  Spectrum spectrum;
  spectrum.init(256);
  for (std::int32_t k = 0; k < 256; ++k) spectrum.amplitudes[k] = 1.0f / static_cast<float>(k + 1);
  return spectrum;
}

// Voice 0's module with its two banks: what each oscillator position costs to build.
void ownerConstruction(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OscillatorRig().first.get());
}
BENCHMARK(ownerConstruction)->Unit(benchmark::kMillisecond);

void mipMapBuild(benchmark::State& state) {
  WavetableBank bank(kMipMapSize, false);
  const Spectrum spectrum = sawtooth();
  for (auto _ : state) bank.build(spectrum);
}
BENCHMARK(mipMapBuild)->Unit(benchmark::kMicrosecond);

// One note table, computed on its first read after a build.
void noteTable(benchmark::State& state) {
  WavetableBank bank(kNoteBankSize, true);
  bank.spreader()->setParameter(9, 0.5f);
  bank.spreader()->setParameter(10, 1.0f);
  const Spectrum spectrum = sawtooth();
  for (auto _ : state) {
    bank.build(spectrum);
    benchmark::DoNotOptimize(bank.getTable(69).samples);
  }
}
BENCHMARK(noteTable)->Unit(benchmark::kMillisecond);

// One voice playing note 69 through a sawtooth; the rate counter's inverse is
// the cost per output frame (both channels).
void voice(benchmark::State& state, float bankSelect, float stereo, float unison) {
  OscillatorRig rig;
  rig.setSawtooth();
  rig.set(6, bankSelect);
  rig.set(7, stereo);
  rig.set(3, unison);
  rig.set(4, 1.5f);
  rig.set(5, 4.0f);
  rig.start();
  rig.first->process(kBlock);
  for (auto _ : state) {
    rig.first->process(kBlock);
    benchmark::DoNotOptimize(rig.output0.channel(0)[0]);
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(voice, unison0, 0.0f, 0.0f, 0.0f);
BENCHMARK_CAPTURE(voice, unison4, 0.0f, 0.0f, 4.0f);
BENCHMARK_CAPTURE(voice, noteBank, 1.0f, 0.0f, 0.0f);
BENCHMARK_CAPTURE(voice, noteBankStereo, 1.0f, 1.0f, 0.0f);

}  // namespace
}  // namespace nightjar
