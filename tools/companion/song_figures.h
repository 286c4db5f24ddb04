// The figures of a compiled song that `nightjar-tool check` prints.
#pragma once

#include <string>

#include "tools/song_compiler/song_tables.h"

namespace nightjar::companion {

std::string describeSong(const song::SongTables& tables);

}  // namespace nightjar::companion
