// Drives one effect module block by block from a test signal without the
// engine, and measures what comes out (tone levels, band energies).
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "framework/module.h"

namespace nightjar::testing {

inline constexpr float kRate = 44100.0f;
inline constexpr std::int32_t kBlock = 256;

using Signal = std::vector<float>;
struct Stereo {
  Signal left, right;
  explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  Signal& operator[](int c) { return c == 0 ? left : right; }
  const Signal& operator[](int c) const { return c == 0 ? left : right; }
  std::size_t size() const { return left.size(); }
};

// A module whose output block the harness fills with the test signal.
class SignalSource : public Module {
 public:
  explicit SignalSource(const ModulePlace& place) : Module(place, 1, 0, 0) {}
};

template <class Effect>
class EffectHarness {
 public:
  // `blockFrames`: the block size the effect is given, and its blocks' length.
  explicit EffectHarness(std::int32_t typeCode, std::int32_t blockFrames = kBlock)
      : sourceBlock{2, blockFrames}, outputBlock{2, blockFrames}, effect({nullptr, &instrument, 1, typeCode}) {
    source.setOutputBlock(0, &sourceBlock);
    effect.setOutputBlock(0, &outputBlock);
    effect.setInput(0, {&source, 0});
    effect.mark();
    effect.setSampleRate(kRate);
    effect.setBlockSize(blockFrames);
  }

  // Feeds `input` through the effect in blocks of at most `block` frames
  // (the last one may be shorter), as the graph does, advancing the song time.
  Stereo run(const Stereo& input, std::int32_t block = kBlock) {
    if (!prepared) effect.prepare();
    prepared = true;
    Stereo output(input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(block)) {
      const auto frames =
          static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), input.size() - start));
      for (int c = 0; c < 2; ++c)
        for (std::int32_t j = 0; j < frames; ++j)
          sourceBlock.channel(c)[j] = input[c][start + static_cast<std::size_t>(j)];
      effect.process(frames);
      effect.markProcessed();
      for (int c = 0; c < 2; ++c)
        for (std::int32_t j = 0; j < frames; ++j)
          output[c][start + static_cast<std::size_t>(j)] = outputBlock.channel(c)[j];
      instrument.songBeats += static_cast<float>(frames) / kRate * instrument.beatsPerSecond;
    }
    return output;
  }

  void disconnect() { effect.setInput(0, {}); }

  InstrumentContext instrument{250.0f, 250.0f * 0.0166666675f, 0.0f, kRate, kBlock};
  SignalBlock sourceBlock;
  SignalBlock outputBlock;
  SignalSource source{{nullptr, &instrument, 0, 0}};
  Effect effect;

 private:
  bool prepared = false;
};

inline Stereo impulse(std::size_t frames, float left, float right) {
  Stereo signal(frames);
  signal.left[0] = left;
  signal.right[0] = right;
  return signal;
}

inline Stereo sine(std::size_t frames, double frequency, float amplitude) {
  Stereo signal(frames);
  for (std::size_t i = 0; i < frames; ++i)
    signal.left[i] = signal.right[i] =
        amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
  return signal;
}

inline double toDb(double gain) { return 20.0 * std::log10(gain); }

// Amplitude of the component at `frequency` over frames [start, start + length),
// by correlation with a Hann-windowed complex tone.
inline double toneAmplitude(const Signal& signal, double frequency, std::size_t start, std::size_t length) {
  std::complex<double> sum = 0.0;
  double windowSum = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double window =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(length));
    const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
    sum += window * static_cast<double>(signal[start + i]) * std::polar(1.0, -phase);
    windowSum += window;
  }
  return 2.0 * std::abs(sum) / windowSum;
}

// Magnitude of the plain (unwindowed) DFT of frames [start, start + length)
// at `frequency`: the response of a transient that dies out inside the stretch.
inline double transientMagnitude(const Signal& signal, double frequency, std::size_t start, std::size_t length) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < length; ++i)
    sum += static_cast<double>(signal[start + i]) *
           std::polar(1.0, -2.0 * std::numbers::pi * frequency * static_cast<double>(i) / kRate);
  return std::abs(sum);
}

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> a = data[i + k];
        const std::complex<double> b = data[i + k + length / 2] * w;
        data[i + k] = a + b;
        data[i + k + length / 2] = a - b;
        w *= turn;
      }
    }
  }
}

// Power spectrum of a Hann-windowed stretch of `size` frames (a power of two);
// bin k is at k x kRate / size Hz.
inline std::vector<double> powerSpectrum(const Signal& signal, std::size_t start, std::size_t size) {
  std::vector<std::complex<double>> data(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double window =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
    data[i] = window * static_cast<double>(signal[start + i]);
  }
  fft(data);
  std::vector<double> power(size / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(data[k]);
  return power;
}

inline double sumBins(const std::vector<double>& power, double fromHz, double toHz, std::size_t size) {
  const double binHz = kRate / static_cast<double>(size);
  double sum = 0.0;
  for (std::size_t k = 0; k < power.size(); ++k) {
    const double hz = static_cast<double>(k) * binHz;
    if (hz >= fromHz && hz <= toHz) sum += power[k];
  }
  return sum;
}

// Least-squares slope of y over x.
inline double fittedSlope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= static_cast<double>(x.size());
  my /= static_cast<double>(y.size());
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
  return sxy / sxx;
}

}  // namespace nightjar::testing
