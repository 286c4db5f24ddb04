// One compiled state of a song that is being played and edited: its tables,
// the image the synthesizer reads, its row tables, and where its rows fall
// in blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/song_decoder.h"
#include "song_image/song_image.h"
#include "tools/song_compiler/song_tables.h"

namespace nightjar::live {

class SongVersion {
 public:
  // `number` counts the versions of one session, 0 first.
  SongVersion(song::SongTables tables, std::int32_t number);
  SongVersion(const SongVersion&) = delete;
  SongVersion& operator=(const SongVersion&) = delete;

  const song::SongTables& tables() const { return tables_; }
  const SongImage& image() const { return image_; }
  const RowTables& rows() const { return rows_; }
  std::int32_t number() const { return number_; }

  // The first row of an order position; kOrderPositions gives the row after the last position.
  std::int32_t firstRowOf(std::int32_t position) const;
  // The order position a row belongs to (the last one for rows beyond the order list).
  std::int32_t positionOf(std::int32_t row) const;
  // The block in which a row starts, for rows 0 .. kSongRows.
  std::int32_t rowStartBlock(std::int32_t row) const { return rowStartBlocks_[static_cast<std::size_t>(row)]; }
  // The first block at or after `block` in which a row starts.
  std::int32_t rowStartAtOrAfter(std::int32_t block) const;
  // The row playing in a block: the last one started at or before it.
  std::int32_t rowAt(std::int32_t block) const;
  // The name of the section a row lies in, or "" outside every section.
  std::string sectionAt(std::int32_t row) const;

 private:
  song::SongTables tables_;
  SongImage image_;
  RowTables rows_;
  std::int32_t number_;
  std::vector<std::int32_t> rowStartBlocks_;
};

}  // namespace nightjar::live
