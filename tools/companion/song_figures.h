// The figures of a compiled song that `nightjar-tool check` prints.
#pragma once

#include <string>

#include "tools/song_compiler/song_tables.h"

namespace nightjar::companion {

std::string describeSong(const song::SongTables& tables);

// One instrument's module records in table order: kind, slot, type, wiring,
// parameter values and modulation routings, as the tables hold them.
std::string describePatch(const song::SongTables& tables, int instrument);

}  // namespace nightjar::companion
