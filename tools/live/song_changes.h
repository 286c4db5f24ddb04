// Which instruments an edit of the song touches, and how: found by comparing
// the compiled tables of two versions instrument by instrument.
#pragma once

#include <array>
#include <cstdint>

#include "player/song_decoder.h"
#include "song_image/song_image.h"
#include "player/synthesizer.h"

namespace nightjar::live {

struct InstrumentChange {
  // Its module records, or the tempo its modules read, differ: it has to be
  // built and rendered again from the start.
  bool patch = false;
  // The first row whose parameter changes, note-offs or note-ons differ, or -1.
  std::int32_t firstChangedRow = -1;
};

struct SongChanges {
  std::array<InstrumentChange, kInstrumentCount> instruments{};
  // The row clock's tempo differs: every row falls in another block.
  bool clock = false;

  // Instruments whose output differs somewhere.
  InstrumentSet touched() const;
  // Instruments that only have to read other rows from a row on.
  InstrumentSet rowsOnly() const;
  // Instruments that have to be rendered again from the start.
  InstrumentSet rebuilt() const;
};

SongChanges findSongChanges(const SongImage& before, const RowTables& rowsBefore, const SongImage& after,
                            const RowTables& rowsAfter);

}  // namespace nightjar::live
