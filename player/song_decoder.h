// Turns the song image into patch events for the instruments and into
// per-row lists of the parameter changes, note-offs and note-ons to play.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/instrument.h"
#include "player/song_image.h"

namespace nightjar {

inline constexpr std::int32_t kRowListCapacity = 10;

// A list of at most kRowListCapacity entries in the order they were added;
// further entries are dropped (the song compiler rejects songs that need them).
template <typename Entry>
class RowList {
 public:
  void add(const Entry& entry) {
    if (count_ < kRowListCapacity) entries_[static_cast<std::size_t>(count_++)] = entry;
  }
  std::span<const Entry> entries() const { return {entries_.data(), static_cast<std::size_t>(count_)}; }

 private:
  std::array<Entry, kRowListCapacity> entries_{};
  std::int32_t count_ = 0;
};

struct RowNoteOn {
  std::int8_t note;
  std::int8_t velocity;
};

struct RowEntries {
  RowList<ParameterChange> parameterChanges;
  RowList<std::int8_t> noteOffs;
  RowList<RowNoteOn> noteOns;
};

class RowTables {
 public:
  RowTables() : rows_(static_cast<std::size_t>(kInstrumentCount * kSongRows)) {}

  const RowEntries& at(std::int32_t instrument, std::int32_t row) const { return rows_[slot(instrument, row)]; }
  RowEntries& at(std::int32_t instrument, std::int32_t row) { return rows_[slot(instrument, row)]; }

 private:
  static std::size_t slot(std::int32_t instrument, std::int32_t row) {
    return static_cast<std::size_t>(instrument * kSongRows + row);
  }
  std::vector<RowEntries> rows_;
};

// Posts every module creation of every instrument first, then per module its
// connections, parameter values and modulation routings.
void postSongPatches(const SongImage& song, std::span<Instrument* const> instruments);

// Fills the row tables from the patterns placed in the order list.
void buildRowTables(const SongImage& song, RowTables& tables);

}  // namespace nightjar
