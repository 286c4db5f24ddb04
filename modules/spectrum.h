// Harmonic spectra, the complex bins made from them, and the waveforms the
// inverse FFT makes from the bins.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace nightjar {

// One amplitude and one phase (radians) per harmonic: entry k belongs to
// harmonic (or frequency bin) k + 1.
class Spectrum {
 public:
  Spectrum() = default;
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;
  Spectrum(Spectrum&&) = default;
  Spectrum& operator=(Spectrum&&) = default;

  // entryCount zeroed amplitudes and phases.
  void init(std::int32_t entryCount);
  void clear();
  // Copies all of this spectrum's entries into destination, which must hold at
  // least as many; destination's count stays as it was.
  void copyTo(Spectrum& destination) const;

  std::int32_t count = 0;
  ZeroedVector<float> amplitudes;
  ZeroedVector<float> phases;
};

// Interleaved complex bins (real part at 2k, imaginary part at 2k + 1) in a
// float array that only grows.
class BinArray {
 public:
  BinArray() = default;
  BinArray(const BinArray&) = delete;
  BinArray& operator=(const BinArray&) = delete;
  BinArray(BinArray&&) = default;
  BinArray& operator=(BinArray&&) = default;

  std::int32_t binCount = 0;  // complex bins the owner uses
  std::int32_t capacity = 0;  // floats allocated
  ZeroedVector<float> data;
};

// Enlarges the array to floatCount zero-filled floats, keeping its contents;
// never shrinks and leaves binCount alone.
void growFloatArray(BinArray& array, std::int32_t floatCount);

// Bin k = amplitude k at phase k + pi/2, so that a bin read back by
// binsToWaveform is a sine at the entry's phase; the bins from the spectrum's
// count up to binCount are cleared. bins must have room for the spectrum's count.
void polarToBins(const Spectrum& spectrum, BinArray& bins);

// Writes one period of frameCount samples, treating bin k as harmonic k + 1:
// x[j] = sum over k = 1..n/2-1 of a_k sin(2 pi j k / n - phi_k), plus the
// harmonic n/2 term -1/2 a sin(phi) (-1)^j; no DC. A 2-sample period is r, -r
// with r the real part of bin 0; a 1-sample period is 0. Bins past harmonic
// n/2, and past binCount, are not read. frameCount is a power of two.
void binsToWaveform(const BinArray& bins, float* samples, std::int32_t frameCount);

}  // namespace nightjar
