// Harmonic spectra, the complex bins made from them, and the waveforms the
// inverse FFT makes from the bins.
#include "modules/spectrum.h"

#include <algorithm>

#include "dsp/elementary_functions.h"
#include "dsp/fft.h"

namespace nightjar {

void Spectrum::init(std::int32_t entryCount) {
  count = entryCount;
  // Fresh storage rather than zeros written over the old: a long profile
  // takes memory only once its note tables are computed.
  amplitudes = ZeroedVector<float>(static_cast<std::size_t>(entryCount));
  phases = ZeroedVector<float>(static_cast<std::size_t>(entryCount));
}

void Spectrum::clear() {
  std::fill(amplitudes.begin(), amplitudes.end(), 0.0f);
  std::fill(phases.begin(), phases.end(), 0.0f);
}

void Spectrum::copyTo(Spectrum& destination) const {
  std::copy_n(amplitudes.begin(), count, destination.amplitudes.begin());
  std::copy_n(phases.begin(), count, destination.phases.begin());
}

void growFloatArray(BinArray& array, std::int32_t floatCount) {
  if (floatCount <= array.capacity) return;
  // New elements lie beyond anything written so far, so they read as zero.
  array.data.resize(static_cast<std::size_t>(floatCount));
  array.capacity = floatCount;
}

void polarToBins(const Spectrum& spectrum, BinArray& bins) {
  // pi/2 rounded to float: turns the cosine of the bin into the sine of the waveform.
  constexpr float kQuarterTurn = 1.57079601f;
  for (std::int32_t k = 0; k < spectrum.count; ++k) {
    const float phase = spectrum.phases[k] + kQuarterTurn;
    bins.data[2 * k] = spectrum.amplitudes[k] * math::cos(phase);
    bins.data[2 * k + 1] = spectrum.amplitudes[k] * math::sin(phase);
  }
  for (std::int32_t i = 2 * spectrum.count; i < 2 * bins.binCount; ++i) bins.data[i] = 0.0f;
}

void binsToWaveform(const BinArray& bins, float* samples, std::int32_t frameCount) {
  const auto binPart = [&](std::int32_t bin, int part) {
    return bin < bins.binCount ? bins.data[2 * bin + part] : 0.0f;
  };
  if (frameCount == 1) {
    samples[0] = 0.0f;
    return;
  }
  if (frameCount == 2) {
    samples[0] = binPart(0, 0);
    samples[1] = -samples[0];
    return;
  }
  const std::int32_t nyquistBin = frameCount / 2 - 1;
  samples[0] = 0.0f;
  samples[1] = binPart(nyquistBin, 0);
  for (std::int32_t k = 1; k <= nyquistBin; ++k) {
    samples[2 * k] = binPart(k - 1, 0);
    samples[2 * k + 1] = binPart(k - 1, 1);
  }
  inverseRealFft(frameCount, samples);
}

}  // namespace nightjar
