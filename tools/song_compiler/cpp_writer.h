// Writes compiled song tables as the C++ source that defines compiledSong.
#pragma once

#include <string>

#include "tools/song_compiler/song_tables.h"

namespace nightjar::song {

std::string generatedSource(const SongTables& tables);

}  // namespace nightjar::song
