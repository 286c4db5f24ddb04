// Turns the song image into patch events for the instruments and into
// per-row lists of the parameter changes, note-offs and note-ons to play.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/instrument.h"
#include "song_image/song_image.h"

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

// Most rows of most instruments are empty: only rows with entries hold a
// RowEntries, the others read as the one empty list.
class RowTables {
 public:
  RowTables() : rowIndex_(static_cast<std::size_t>(kInstrumentCount * kSongRows), kNoEntries) {}

  const RowEntries& at(std::int32_t instrument, std::int32_t row) const {
    const std::int32_t index = rowIndex_[slot(instrument, row)];
    return index == kNoEntries ? kEmptyRow : rows_[static_cast<std::size_t>(index)];
  }
  // The row's lists, made empty on first use.
  RowEntries& at(std::int32_t instrument, std::int32_t row) {
    std::int32_t& index = rowIndex_[slot(instrument, row)];
    if (index == kNoEntries) {
      index = static_cast<std::int32_t>(rows_.size());
      rows_.emplace_back();
    }
    return rows_[static_cast<std::size_t>(index)];
  }

 private:
  static constexpr std::int32_t kNoEntries = -1;
  static inline const RowEntries kEmptyRow{};

  static std::size_t slot(std::int32_t instrument, std::int32_t row) {
    return static_cast<std::size_t>(instrument * kSongRows + row);
  }
  std::vector<std::int32_t> rowIndex_;
  std::vector<RowEntries> rows_;
};

// Posts every module creation of every instrument first, then per module its
// connections, parameter values and modulation routings.
void postSongPatches(const SongImage& song, std::span<Instrument* const> instruments);

// Fills the row tables from the patterns placed in the order list.
void buildRowTables(const SongImage& song, RowTables& tables);

}  // namespace nightjar
