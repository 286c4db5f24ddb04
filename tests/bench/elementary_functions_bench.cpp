// Cost per call of our elementary functions against the C library's, over a
// block of the arguments the synthesizer gives them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/elementary_functions.h"

namespace nightjar {
namespace {

// Each timed iteration makes this many calls, and countCalls divides by the same number.
constexpr int kBlock = 256;

template <typename Real>
std::vector<Real> drawn(Real lowest, Real highest, std::uint64_t seed) {
  // A fixed seed gives the same arguments in every run. An "ours" case and its "library" partner
  // share a seed and a range, so both see identical inputs.
  std::mt19937_64 random(seed);
  // Values are drawn in double and then cast to Real. When lowest equals highest, every value is
  // that bound; this holds x at 10 in powf and y near 2π in fmodf.
  std::uniform_real_distribution<double> draw(lowest, highest);
  std::vector<Real> values(kBlock);
  for (Real& value : values) value = static_cast<Real>(draw(random));
  return values;
}

// Iterations times kBlock calls, as an inverted rate, gives time per call; for example 256 calls
// taking 512 ns per iteration reports 2 ns.
void countCalls(benchmark::State& state) {
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// f over a block of arguments drawn from [lowest, highest].
template <typename Real, typename Function>
void unary(benchmark::State& state, Real lowest, Real highest, Function f) {
  // Unary cases use seed 1. Binary cases use seeds 2 and 3, so their x and y sequences differ.
  const std::vector<Real> arguments = drawn(lowest, highest, 1);
  std::vector<Real> results(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) results[i] = f(arguments[i]);
    benchmark::DoNotOptimize(results.data());
    // DoNotOptimize on the results, followed by ClobberMemory, makes every iteration's stores
    // count, so the compiler cannot drop the loop as dead.
    benchmark::ClobberMemory();
  }
  countCalls(state);
}

// f(x, y) with x from [lowestX, highestX] and y from [lowestY, highestY].
template <typename Real, typename Function>
void binary(benchmark::State& state, Real lowestX, Real highestX, Real lowestY, Real highestY, Function f) {
  const std::vector<Real> xs = drawn(lowestX, highestX, 2), ys = drawn(lowestY, highestY, 3);
  std::vector<Real> results(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) results[i] = f(xs[i], ys[i]);
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  countCalls(state);
}

// Envelope segments and gains.
BENCHMARK_CAPTURE(unary, expf_ours, -20.0f, 0.0f, [](float x) { return math::exp(x); });
// exp over [-20, 0] yields values from about 2.1e-9 up to 1.
BENCHMARK_CAPTURE(unary, expf_library, -20.0f, 0.0f, [](float x) { return std::exp(x); });
// exp2 over ±20 reaches about 1.05e6 at the top end and 9.5e-7 at the bottom.
BENCHMARK_CAPTURE(unary, exp2f_ours, -20.0f, 20.0f, [](float x) { return math::exp2(x); });
BENCHMARK_CAPTURE(unary, exp2f_library, -20.0f, 20.0f, [](float x) { return std::exp2(x); });
// Double literals make Real double, and the lambda's parameter type picks the double overload of
// each function.
BENCHMARK_CAPTURE(unary, exp_ours, -20.0, 20.0, [](double x) { return math::exp(x); });
BENCHMARK_CAPTURE(unary, exp_library, -20.0, 20.0, [](double x) { return std::exp(x); });
BENCHMARK_CAPTURE(unary, exp2_ours, -20.0, 20.0, [](double x) { return math::exp2(x); });
BENCHMARK_CAPTURE(unary, exp2_library, -20.0, 20.0, [](double x) { return std::exp2(x); });

// Saturators: the waveshaper in float, the ladder's last stage in double.
BENCHMARK_CAPTURE(unary, tanhf_ours, -4.0f, 4.0f, [](float x) { return math::tanh(x); });
// Over [-4, 4], tanh runs from its linear middle into saturation; tanh(4) is about 0.9993.
BENCHMARK_CAPTURE(unary, tanhf_library, -4.0f, 4.0f, [](float x) { return std::tanh(x); });
BENCHMARK_CAPTURE(unary, tanh_ours, -4.0, 4.0, [](double x) { return math::tanh(x); });
BENCHMARK_CAPTURE(unary, tanh_library, -4.0, 4.0, [](double x) { return std::tanh(x); });

// The log ladder's shaper in double; pitch and level conversions in float.
BENCHMARK_CAPTURE(unary, log_ours, 0.5, 2.0, [](double x) { return math::log(x); });
// Arguments in [0.5, 2] keep the logarithm between about -0.69 and 0.69.
BENCHMARK_CAPTURE(unary, log_library, 0.5, 2.0, [](double x) { return std::log(x); });
// Because the draw is uniform over [1e-3, 1e3], about 90% of arguments fall between 100 and 1000
// and only about 0.1% fall below 1.
BENCHMARK_CAPTURE(unary, logf_ours, 1e-3f, 1e3f, [](float x) { return math::log(x); });
BENCHMARK_CAPTURE(unary, logf_library, 1e-3f, 1e3f, [](float x) { return std::log(x); });
BENCHMARK_CAPTURE(unary, log2f_ours, 1e-3f, 1e3f, [](float x) { return math::log2(x); });
BENCHMARK_CAPTURE(unary, log2f_library, 1e-3f, 1e3f, [](float x) { return std::log2(x); });
BENCHMARK_CAPTURE(unary, log10f_ours, 1e-3f, 1e3f, [](float x) { return math::log10(x); });
BENCHMARK_CAPTURE(unary, log10f_library, 1e-3f, 1e3f, [](float x) { return std::log10(x); });
BENCHMARK_CAPTURE(unary, log2_ours, 1e-3, 1e3, [](double x) { return math::log2(x); });
BENCHMARK_CAPTURE(unary, log2_library, 1e-3, 1e3, [](double x) { return std::log2(x); });
BENCHMARK_CAPTURE(unary, log10_ours, 1e-3, 1e3, [](double x) { return math::log10(x); });
BENCHMARK_CAPTURE(unary, log10_library, 1e-3, 1e3, [](double x) { return std::log10(x); });

// Decibels to gain, and the small nome raised to squares in the half-band design.
BENCHMARK_CAPTURE(binary, powf_ours, 10.0f, 10.0f, -7.5f, 3.0f, [](float x, float y) { return math::pow(x, y); });
BENCHMARK_CAPTURE(binary, powf_library, 10.0f, 10.0f, -7.5f, 3.0f, [](float x, float y) { return std::pow(x, y); });
// A small base raised to a large exponent: 0.5^400 is about 3.9e-121, while 0.001^400 lies below
// the smallest double.
BENCHMARK_CAPTURE(binary, pow_ours, 1e-3, 0.5, 1.0, 400.0, [](double x, double y) { return math::pow(x, y); });
BENCHMARK_CAPTURE(binary, pow_library, 1e-3, 0.5, 1.0, 400.0, [](double x, double y) { return std::pow(x, y); });

// Chorus and reverb modulation in float; spectra and designs in double.
BENCHMARK_CAPTURE(unary, sinf_ours, 0.0f, 1000.0f, [](float x) { return math::sin(x); });
// Arguments up to 1000 span about 159 periods, so argument reduction is part of the cost.
BENCHMARK_CAPTURE(unary, sinf_library, 0.0f, 1000.0f, [](float x) { return std::sin(x); });
BENCHMARK_CAPTURE(unary, cosf_ours, 0.0f, 1000.0f, [](float x) { return math::cos(x); });
BENCHMARK_CAPTURE(unary, cosf_library, 0.0f, 1000.0f, [](float x) { return std::cos(x); });
// The double cases also take negative arguments, down to -1e4.
BENCHMARK_CAPTURE(unary, sin_ours, -1e4, 1e4, [](double x) { return math::sin(x); });
BENCHMARK_CAPTURE(unary, sin_library, -1e4, 1e4, [](double x) { return std::sin(x); });
BENCHMARK_CAPTURE(unary, cos_ours, -1e4, 1e4, [](double x) { return math::cos(x); });
BENCHMARK_CAPTURE(unary, cos_library, -1e4, 1e4, [](double x) { return std::cos(x); });

// The bilinear prewarp.
BENCHMARK_CAPTURE(unary, tan_ours, 0.0, 1.57, [](double x) { return math::tan(x); });
BENCHMARK_CAPTURE(unary, tan_library, 0.0, 1.57, [](double x) { return std::tan(x); });
BENCHMARK_CAPTURE(unary, tanf_ours, 0.0f, 1.57f, [](float x) { return math::tan(x); });
BENCHMARK_CAPTURE(unary, tanf_library, 0.0f, 1.57f, [](float x) { return std::tan(x); });

// Delay-line read positions and table phases.
BENCHMARK_CAPTURE(unary, floorf_ours, 0.0f, 65536.0f, [](float x) { return math::floor(x); });
BENCHMARK_CAPTURE(unary, floorf_library, 0.0f, 65536.0f, [](float x) { return std::floor(x); });
BENCHMARK_CAPTURE(unary, ceil_ours, 0.0, 65536.0, [](double x) { return math::ceil(x); });
BENCHMARK_CAPTURE(unary, ceil_library, 0.0, 65536.0, [](double x) { return std::ceil(x); });
// Dividends up to 1e7 over divisors from 256 to 4096 give quotients of up to about 39000.
BENCHMARK_CAPTURE(binary, fmod_ours, 0.0, 1e7, 256.0, 4096.0, [](double x, double y) { return math::fmod(x, y); });
BENCHMARK_CAPTURE(binary, fmod_library, 0.0, 1e7, 256.0, 4096.0, [](double x, double y) { return std::fmod(x, y); });
// y is fixed at 6.2831855f, the float nearest 2π, so each call wraps a phase of up to 1e5 radians.
BENCHMARK_CAPTURE(binary, fmodf_ours, 0.0f, 1e5f, 6.2831855f, 6.2831855f,
                  [](float x, float y) { return math::fmod(x, y); });
BENCHMARK_CAPTURE(binary, fmodf_library, 0.0f, 1e5f, 6.2831855f, 6.2831855f,
                  [](float x, float y) { return std::fmod(x, y); });

}  // namespace
}  // namespace nightjar
