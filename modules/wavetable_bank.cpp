// The mip-map and note wavetable banks.
#include "modules/wavetable_bank.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "modules/harmonic_program.h"
#include "platform/memory.h"

namespace nightjar {

// Takes the largest absolute sample as the peak; for example, a peak of 0.5 with level 1 gives a
// scale of 2.
float normalisingScale(const float* waveform, std::int32_t frames, float level) {
  float peak = 0.0f;
  for (std::int32_t j = 0; j < frames; ++j) peak = std::max(peak, std::abs(waveform[j]));
  return peak > 0.0f ? level / peak : 0.0f;
}

Wavetable::~Wavetable() { releaseZeroed(storage); }

// Releases any earlier storage first, so calling it again replaces the table rather than adding to
// it; samples starts past the leading guard.
void Wavetable::allocate(std::int32_t frames) {
  releaseZeroed(storage);
  storage = static_cast<std::int16_t*>(
      allocateZeroed(sizeof(std::int16_t) * static_cast<std::size_t>(frames + 2 * kGuardSamples)));
  samples = storage + kGuardSamples;
  length = frames;
}

// Leaves storage null, so the destructor does not free memory that this table only points into.
void Wavetable::place(std::int16_t* storageStart, std::int32_t frames) {
  samples = storageStart + kGuardSamples;
  length = frames;
}

void Wavetable::store(const float* waveform, float scale) {
  for (std::int32_t j = 0; j < length; ++j) {
    const float value = waveform[j] * scale * 32767.0f;
    samples[j] =
        std::isnan(value) ? std::int16_t{0} : static_cast<std::int16_t>(std::clamp(value, -32768.0f, 32767.0f));
  }
  // The guards use indices modulo length, which matters for the shortest mip-map tables. For a
  // 2-sample table, samples[3] takes samples[1], and samples[-2] takes samples[0], matching the
  // period.
  for (std::int32_t i = 0; i < kGuardSamples; ++i) {
    samples[length + i] = samples[i % length];
    samples[-1 - i] = samples[length - 1 - i % length];
  }
}

// In the mip-map bank, tableCount is the count of trailing zero bits of size: 1024 gives 10
// tables, from 1024 samples down to 2.
WavetableBank::WavetableBank(std::int32_t size_, bool isNoteBank_)
    : tableCount(isNoteBank_ ? kNoteTableCount : std::countr_zero(static_cast<std::uint32_t>(size_))),
      size(size_),
      isNoteBank(isNoteBank_),
      tables_(std::make_unique<Wavetable[]>(static_cast<std::size_t>(tableCount))),
      work_(1, kNoteTableLength) {
  if (isNoteBank) noteStorage_ = makeZeroedArray<std::int16_t>(tableCount * Wavetable::storageSamples(size));
  bins_.binCount = size;
  growFloatArray(bins_, 2 * size);
  source_.init(kProgramHarmonics);
  if (isNoteBank) spreader_ = std::make_unique<HarmonicSpreader>();
  // Every table has its final period from the start, so that an oscillator
  // reading it before the first build rescales its phase sensibly.
  for (std::int32_t t = 0; t < tableCount; ++t) {
    Wavetable& table = tables_[t];
    table.index = t;
    if (isNoteBank) {
      // Each note table takes its own slice of noteStorage_, storageSamples(size) samples after
      // the previous one, guards included.
      table.place(noteStorage_.get() + t * Wavetable::storageSamples(size), size);
      const NoteTableLayout layout = noteTableLayout(t);
      table.cycles = layout.cycles;
      table.period = layout.period;
    } else {
      table.allocate(size >> t);
      table.period = table.length;
    }
  }
}

void WavetableBank::build(const Spectrum& spectrum) {
  if (!isNoteBank) {
    buildMipMaps(spectrum);
    return;
  }
  spectrum.copyTo(source_);
  level_ = 1.0f;
  // Rendering is deferred: getTable computes each table from source_ the first time it is read
  // after this build.
  for (std::int32_t t = 0; t < tableCount; ++t) tables_[t].dirty = true;
}

// One normalisation for all tables, taken from the longest, keeps the level
// steady when a glide crosses into the next octave's table.
void WavetableBank::buildMipMaps(const Spectrum& spectrum) {
  polarToBins(spectrum, bins_);
  float scale = 0.0f;
  for (std::int32_t t = 0; t < tableCount; ++t) {
    Wavetable& table = tables_[t];
    binsToWaveform(bins_, work_.channel(0), table.length);
    // The scale is taken only from table 0, the longest, and then applied to every shorter table.
    if (t == 0) scale = normalisingScale(work_.channel(0), table.length, 1.0f);
    table.store(work_.channel(0), scale);
  }
  tablesComputed += tableCount;
}

const Wavetable& WavetableBank::getTable(std::int32_t index) {
  Wavetable& table = tables_[index];
  // Only the note bank's build sets dirty, so this branch never runs in the mip-map bank, whose
  // spreader_ is null.
  if (table.dirty) {
    spreader_->computeNoteTable(table, source_, level_, bins_, work_.channel(0));
    table.dirty = false;
    tablesComputed += 1;
  }
  return table;
}

}  // namespace nightjar
