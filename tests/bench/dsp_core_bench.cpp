// Cost of the 16-bit interpolating reader, the inverse FFT of the table
// synthesis, and the start-up FIR designs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/equiripple_design.h"
#include "dsp/fft.h"
#include "dsp/interpolation_kernel.h"

namespace nightjar {
namespace {

// Reads a 2048-sample looped table at a fractional step, as an oscillator
// voice does; the counter is the cost per read.
template <float (*Read)(const std::int16_t*, double)>
void readTable(benchmark::State& state) {
  buildInterpolationKernel();
  constexpr std::int32_t kLength = 2048;
  std::vector<std::int16_t> table(kLength + 16);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int16_t>(20000.0 * std::sin(0.01 * i));
  constexpr int kReads = 256;
  double position = 5.0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < kReads; ++i) {
      sum += Read(table.data(), position);
      position += 3.7173;
      if (position >= kLength) position -= kLength - 5;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_read"] = benchmark::Counter(static_cast<double>(state.iterations()) * kReads,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

float readPortable(const std::int16_t* samples, double position) {
  const auto whole = static_cast<std::int32_t>(position);
  const double fraction64 = (position - whole) * InterpolationKernel::phaseCount;
  const auto phase = static_cast<std::int32_t>(fraction64);
  return interpolateRecordPortable(interpolationKernel.table + phase * InterpolationKernel::recordFloats,
                                   samples + whole - 5, static_cast<float>(fraction64 - phase));
}

void interpolateSample16Vector(benchmark::State& state) { readTable<interpolateSample16>(state); }
BENCHMARK(interpolateSample16Vector);

void interpolateSample16Portable(benchmark::State& state) { readTable<readPortable>(state); }
BENCHMARK(interpolateSample16Portable);

// The table lengths of the mip-map bank's longest table and of the note bank.
void inverseRealFftOf(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<float> data(n);
  for (auto _ : state) {
    for (std::int32_t i = 0; i < n; ++i) data[i] = static_cast<float>(i % 7) - 3.0f;
    inverseRealFft(n, data.data());
    benchmark::DoNotOptimize(data[0]);
  }
}
BENCHMARK(inverseRealFftOf)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

void designInterpolationPrototype(benchmark::State& state) {
  for (auto _ : state) {
    FirKernel kernel;
    designLowpassFir(kernel, 767, 2, 0.00703125, 0.005078125, -85.0, 0.08);
    benchmark::DoNotOptimize(kernel.taps[0]);
  }
}
BENCHMARK(designInterpolationPrototype)->Unit(benchmark::kMillisecond);

void designResamplerPrototype(benchmark::State& state) {
  for (auto _ : state) {
    FirKernel kernel;
    designLowpassFir(kernel, 31, 1, 0.0625, 0.0625, -60.0, 1.22);
    benchmark::DoNotOptimize(kernel.taps[0]);
  }
}
BENCHMARK(designResamplerPrototype)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace nightjar
