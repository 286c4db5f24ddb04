/*
 * Builds a version's row tables and maps its rows to blocks. A SongClock runs from block 0, and
 * for each row 0 .. kSongRows it records the block where the counter first reaches that row. The
 * lookups below search that ascending list.
 */
#include "tools/live/song_version.h"

#include <algorithm>

#include "player/song_clock.h"

namespace nightjar::live {

SongVersion::SongVersion(song::SongTables tables, std::int32_t number)
    : tables_(std::move(tables)), image_(tables_.image()), number_(number) {
  buildRowTables(image_, rows_);
  SongClock clock(image_.tempoForClock);
  // Runs until kSongRows + 1 start blocks are recorded; a block is stored only when the counter
  // names exactly the next expected row.
  for (std::int32_t block = 0; static_cast<std::int32_t>(rowStartBlocks_.size()) <= kSongRows; ++block) {
    // The clock stops naming rows at the song's end; row kSongRows starts where the counter gets there.
    const BlockTiming timing = clock.advance();
    if (timing.rowCounter == static_cast<std::int32_t>(rowStartBlocks_.size())) rowStartBlocks_.push_back(block);
  }
}

std::int32_t SongVersion::firstRowOf(std::int32_t position) const {
  std::int32_t row = 0;
  // Example: with position lengths 16 and 32, position 2 starts at row 48; positions past
  // kOrderPositions sum only the list's lengths.
  for (std::int32_t k = 0; k < position && k < kOrderPositions; ++k)
    row += image_.positionLengths[static_cast<std::size_t>(k)];
  return row;
}

std::int32_t SongVersion::positionOf(std::int32_t row) const {
  std::int32_t position = 0;
  // Example: with lengths 16 and 32, row 20 passes position 0 (first becomes 16) and stops at
  // position 1 (first becomes 48).
  for (std::int32_t first = 0; position + 1 < kOrderPositions; ++position) {
    first += image_.positionLengths[static_cast<std::size_t>(position)];
    if (row < first) break;
  }
  return position;
}

std::int32_t SongVersion::rowStartAtOrAfter(std::int32_t block) const {
  const auto at = std::lower_bound(rowStartBlocks_.begin(), rowStartBlocks_.end(), block);
  // Past the last row start, the block itself comes back.
  return at == rowStartBlocks_.end() ? block : *at;
}

std::int32_t SongVersion::rowAt(std::int32_t block) const {
  const auto after = std::upper_bound(rowStartBlocks_.begin(), rowStartBlocks_.end(), block);
  // A block before row 0's start block gives -1.
  return static_cast<std::int32_t>(after - rowStartBlocks_.begin()) - 1;
}

std::string SongVersion::sectionAt(std::int32_t row) const {
  for (const song::SongSection& section : tables_.sections)
    if (row >= section.firstRow && row < section.endRow) return section.name;
  return "";
}

}  // namespace nightjar::live
