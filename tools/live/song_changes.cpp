/*
 * Decides, for each audible change between two song versions, whether an instrument needs
 * rebuilding or only new rows. Each version's module records become one byte string per instrument
 * for exact comparison, and the row tables of both versions are scanned for the first row that
 * differs. A changed clock tempo makes every instrument rebuilt. A changed module tempo marks
 * every patch as changed. rowsOnly and rebuilt split the instruments from the flags that
 * findSongChanges fills, and the two sets never overlap.
 */
#include "tools/live/song_changes.h"

#include <cstring>
#include <span>
#include <vector>

#include "song_image/module_records.h"

namespace nightjar::live {

namespace {

// Copies the values' object bytes as they are, so the comparison is exact down to each bit.
template <typename Value>
void appendBytes(std::vector<std::uint8_t>& bytes, std::span<const Value> values) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(values.data());
  bytes.insert(bytes.end(), first, first + values.size_bytes());
}

// Each instrument's module records as bytes, in table order: equal bytes
// build equal graphs. Parameter values compare by their bits, so that a
// changed sign of zero counts.
std::array<std::vector<std::uint8_t>, kInstrumentCount> patchBytes(const SongImage& song) {
  std::array<std::vector<std::uint8_t>, kInstrumentCount> patches;
  forEachModuleRecord(song, [&](const ModuleRecord& record) {
    std::vector<std::uint8_t>& bytes = patches[static_cast<std::size_t>(record.instrument)];
    // The header puts each record's kind, index, type and list lengths ahead of its lists, so
    // records whose lists split the same bytes differently still give different strings.
    const std::size_t head[] = {static_cast<std::size_t>(record.kind),
                                static_cast<std::size_t>(record.moduleIndex),
                                static_cast<std::size_t>(record.moduleType),
                                record.connections.size(),
                                record.parameters.size(),
                                record.routings.size()};
    appendBytes(bytes, std::span<const std::size_t>(head));
    appendBytes(bytes, record.connections);
    appendBytes(bytes, record.parameters);
    appendBytes(bytes, record.routings);
  });
  return patches;
}

template <typename Entry>
bool sameEntries(std::span<const Entry> a, std::span<const Entry> b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

// Two rows match only when all three entry lists hold the same entries in the same order, byte for
// byte.
bool sameRow(const RowEntries& a, const RowEntries& b) {
  return sameEntries(a.parameterChanges.entries(), b.parameterChanges.entries()) &&
         sameEntries(a.noteOffs.entries(), b.noteOffs.entries()) &&
         sameEntries(a.noteOns.entries(), b.noteOns.entries());
}

}  // namespace

InstrumentSet SongChanges::touched() const { return rowsOnly() | rebuilt(); }

InstrumentSet SongChanges::rowsOnly() const {
  InstrumentSet set;
  for (std::size_t i = 0; i < instruments.size(); ++i)
    set[i] = !clock && !instruments[i].patch && instruments[i].firstChangedRow >= 0;
  return set;
}

InstrumentSet SongChanges::rebuilt() const {
  InstrumentSet set;
  for (std::size_t i = 0; i < instruments.size(); ++i) set[i] = clock || instruments[i].patch;
  return set;
}

SongChanges findSongChanges(const SongImage& before, const RowTables& rowsBefore, const SongImage& after,
                            const RowTables& rowsAfter) {
  SongChanges changes;
  changes.clock = before.tempoForClock != after.tempoForClock;
  // Unlike the clock tempo, this tempo only feeds the modules, so it forces a patch rebuild on
  // every instrument rather than moving rows between blocks.
  const bool tempo = std::memcmp(&before.tempo, &after.tempo, sizeof before.tempo) != 0;
  const auto patchesBefore = patchBytes(before);
  const auto patchesAfter = patchBytes(after);
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    InstrumentChange& change = changes.instruments[static_cast<std::size_t>(i)];
    change.patch = tempo || patchesBefore[static_cast<std::size_t>(i)] != patchesAfter[static_cast<std::size_t>(i)];
    // The scan stops at the first differing row; if all kSongRows rows match, the value stays -1.
    for (std::int32_t row = 0; row < kSongRows && change.firstChangedRow < 0; ++row)
      if (!sameRow(rowsBefore.at(i, row), rowsAfter.at(i, row))) change.firstChangedRow = row;
  }
  return changes;
}

}  // namespace nightjar::live
