// The oscillator's two kinds of wavetable bank: the mip-map bank (one
// band-limited period per octave of playback rate) and the note bank (one long
// table per note number, computed when first read).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/signal_block.h"
#include "modules/note_bank_synthesis.h"
#include "modules/spectrum.h"
#include "platform/memory.h"

namespace nightjar {

inline constexpr std::int32_t kMipMapSize = 1024;
inline constexpr std::int32_t kNoteBankSize = kNoteTableLength;
inline constexpr std::int32_t kNoteTableCount = 128;
// Samples of periodic continuation before the first and after the last sample,
// more than the 12-tap reader reaches past either end.
inline constexpr std::int32_t kGuardSamples = 24;

// level / the largest magnitude in the waveform, or 0 for a silent one.
float normalisingScale(const float* waveform, std::int32_t frames, float level);

class Wavetable {
 public:
  Wavetable() = default;
  ~Wavetable();
  Wavetable(const Wavetable&) = delete;
  Wavetable& operator=(const Wavetable&) = delete;

  // Zero-filled storage for `frames` samples and both guards.
  void allocate(std::int32_t frames);
  // The same in `storage`, which holds storageSamples(frames) samples and
  // belongs to someone else.
  void place(std::int16_t* storage, std::int32_t frames);
  static std::size_t storageSamples(std::int32_t frames) {
    return static_cast<std::size_t>(frames + 2 * kGuardSamples);
  }
  // samples[j] = waveform[j] x scale x 32767 truncated toward zero (held at
  // the 16-bit range), then the guards.
  void store(const float* waveform, float scale);

  std::int16_t* samples = nullptr;  // kGuardSamples samples precede it and follow the last
  std::int32_t length = 0;
  std::int32_t cycles = 1;  // periods of the fundamental in the table
  std::int32_t period = 1;  // samples per period
  std::int32_t index = 0;   // number in the bank (the note number in the note bank)
  bool dirty = false;       // note bank: must be computed before it is read

 private:
  std::int16_t* storage = nullptr;  // only what allocate made
};

class WavetableBank {
 public:
  // size 1024 with isNoteBank false: the mip-map bank of 10 tables; size
  // 65536 with isNoteBank true: the note bank of 128 tables.
  WavetableBank(std::int32_t size, bool isNoteBank);
  WavetableBank(const WavetableBank&) = delete;
  WavetableBank& operator=(const WavetableBank&) = delete;

  // Mip-map bank: renders every table from the spectrum now. Note bank: keeps
  // a copy of the spectrum and marks every table out of date.
  void build(const Spectrum& spectrum);
  // Table `index` (0..tableCount - 1); an out-of-date note table is computed first.
  const Wavetable& getTable(std::int32_t index);

  HarmonicSpreader* spreader() { return spreader_.get(); }

  const std::int32_t tableCount;
  const std::int32_t size;
  const bool isNoteBank;
  // Tables rendered so far: ten per mip-map build, one per note computed.
  std::int64_t tablesComputed = 0;

 private:
  void buildMipMaps(const Spectrum& spectrum);

  std::unique_ptr<HarmonicSpreader> spreader_;
  std::unique_ptr<Wavetable[]> tables_;
  // The note bank's 128 tables in one block whose pages the system provides
  // as they are first written: only the notes a song plays take memory.
  ZeroedArray<std::int16_t> noteStorage_;
  SignalBlock work_;  // one channel of time-domain scratch
  BinArray bins_;
  Spectrum source_;
  float level_ = 0.0f;
};

}  // namespace nightjar
