// The song that `nightjar-tool new` writes: the files of starter_song/,
// carried inside the tool.
#pragma once

#include <span>
#include <string_view>

namespace nightjar::companion {

struct SongFile {
  std::string_view path;  // relative to the song folder, with '/'
  std::string_view text;
};

std::span<const SongFile> starterSongFiles();

}  // namespace nightjar::companion
