// Reads a song folder: song.toml (tempo, position lengths, the 13
// instruments with their patch files and order lists), the patch files and
// every pattern file in patterns/.
#pragma once

#include "tools/song_compiler/diagnostics.h"
#include "tools/song_compiler/song_source.h"
#include "tools/song_compiler/source_files.h"

namespace nightjar::song {

inline constexpr const char* kSongFile = "song.toml";
inline constexpr const char* kPatternFolder = "patterns";

SongSource readSongSource(const SourceFiles& files, Diagnostics& diagnostics);

}  // namespace nightjar::song
