// Writes the song's timeline as JSON for the web page: where each section of
// the arrangement begins and ends, in rows and in seconds.
#pragma once

#include <string>

#include "tools/song_compiler/song_tables.h"

namespace nightjar::song {

std::string timelineJson(const SongTables& tables);

}  // namespace nightjar::song
