// A song folder packed into one fuzzer input: each file begins with a line
// "@@@ path"; text before the first such line is song.toml.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/song_compiler/song_reader.h"
#include "tools/song_compiler/source_files.h"

namespace nightjar::fuzz {

inline constexpr std::string_view kFileMarker = "@@@ ";

// The files in the order written, as (path, text); a path may repeat.
inline std::vector<std::pair<std::string, std::string>> unpackFiles(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> files{{song::kSongFile, ""}};
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
    input.remove_prefix(line.size());
    if (line.substr(0, kFileMarker.size()) == kFileMarker) {
      const bool endsLine = line.back() == '\n';
      files.emplace_back(line.substr(kFileMarker.size(), line.size() - kFileMarker.size() - (endsLine ? 1 : 0)), "");
    } else {
      files.back().second += line;
    }
  }
  return files;
}

inline song::MemorySourceFiles unpackSongFolder(std::string_view input) {
  song::MemorySourceFiles folder;
  for (auto& [path, text] : unpackFiles(input)) folder.set(path, std::move(text));
  return folder;
}

}  // namespace nightjar::fuzz
