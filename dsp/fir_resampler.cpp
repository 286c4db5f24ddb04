// Polyphase FIR 2x interpolation and decimation.
#include "dsp/fir_resampler.h"

#include <algorithm>

#include "dsp/equiripple_design.h"

namespace nightjar {

namespace {

constexpr std::int32_t kDesignedTaps = 31;
constexpr double kPassEdge = 0.0625;
constexpr double kTransitionWidth = 0.0625;
constexpr double kStopbandDb = -60.0;
constexpr double kPassbandRippleDb = 1.22;

// Four running sums, one per vector lane, then their total: the order in
// which a 16-byte vector unit would add the products.
float dotProduct(const float* samples, const float* taps, std::int32_t length) {
  float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::int32_t k = 0; k < length; k += 4)
    for (std::int32_t lane = 0; lane < 4; ++lane) lanes[lane] += samples[k + lane] * taps[k + lane];
  return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

// Every resampler has the same taps, and a patch builds two per ladder filter
// in every voice: the design runs once per process, on first use.
const FirKernel& prototypeDesign() {
  static const FirKernel kernel = [] {
    FirKernel designed;
    designLowpassFir(designed, kDesignedTaps, FirResampler2x::kPrototypeLength - kDesignedTaps, kPassEdge,
                     kTransitionWidth, kStopbandDb, kPassbandRippleDb);
    return designed;
  }();
  return kernel;
}

}  // namespace

FirResampler2x::FirResampler2x(std::int32_t maxInputFrames) {
  const FirKernel& kernel = prototypeDesign();
  for (std::int32_t i = 0; i < kPrototypeLength; ++i) prototype[i] = kernel.taps[static_cast<std::size_t>(i)];
  for (std::int32_t branch = 0; branch < kPhaseCount; ++branch)
    for (std::int32_t j = 0; j < kTapsPerPhase; ++j)
      phaseTable[kPhaseCount - 1 - branch][j] = static_cast<float>(kPhaseCount) * prototype[branch + kPhaseCount * j];
  for (std::vector<float>& channel : history)
    channel.assign(static_cast<std::size_t>(maxInputFrames + kPrototypeLength), 0.0f);
}

void FirResampler2x::reset() {
  for (std::vector<float>& channel : history) std::fill(channel.begin(), channel.end(), 0.0f);
}

void FirResampler2x::interpolateFir2x(const float* const input[kChannels], float* const output[kChannels],
                                      std::int32_t inputFrames) {
  constexpr std::int32_t kept = kTapsPerPhase;
  for (std::int32_t c = 0; c < kChannels; ++c) {
    float* past = history[c].data();
    std::copy_n(input[c], inputFrames, past + kept);
    float* out = output[c];
    // Both outputs of an input position read the same 16 inputs; every block
    // produces an even count, so each block starts on the odd-tap branch.
    for (std::int32_t m = 0; m < inputFrames; ++m) {
      out[2 * m] = dotProduct(past + m, phaseTable[0], kTapsPerPhase);
      out[2 * m + 1] = dotProduct(past + m, phaseTable[1], kTapsPerPhase);
    }
    std::copy_n(past + inputFrames, kept, past);
  }
}

void FirResampler2x::decimateFir2x(const float* const input[kChannels], float* const output[kChannels],
                                   std::int32_t outputFrames) {
  constexpr std::int32_t kept = kPrototypeLength;
  const std::int32_t inputFrames = 2 * outputFrames;
  for (std::int32_t c = 0; c < kChannels; ++c) {
    float* past = history[c].data();
    std::copy_n(input[c], inputFrames, past + kept);
    float* out = output[c];
    for (std::int32_t i = 0; i < outputFrames; ++i) out[i] = dotProduct(past + 2 * i, prototype, kPrototypeLength);
    std::copy_n(past + inputFrames, kept, past);
  }
}

}  // namespace nightjar
