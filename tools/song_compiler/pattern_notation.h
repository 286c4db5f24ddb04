// The compact notation of a pattern's events, one event per line:
//
//   0  C#3  100  4            row, note, velocity, length in rows
//   16 voice 4 cutoff = 72    row, parameter target, value
//
// A '#' that starts a word starts a comment; blank lines are skipped.
#pragma once

#include <string_view>
#include <vector>

#include "tools/song_compiler/diagnostics.h"
#include "tools/song_compiler/song_source.h"

namespace nightjar::song {

// The events of `text`, whose first line is line `firstLine` of `file`,
// sorted by row (events of one row keep their written order).
std::vector<EventSource> parsePatternEvents(std::string_view text, const std::string& file, int firstLine, int rows,
                                            Diagnostics& diagnostics);

}  // namespace nightjar::song
