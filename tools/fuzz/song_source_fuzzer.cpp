// libFuzzer target: random bytes as a song folder, through the song-source
// parser, the compiler and the C++ writer. The input holds several files,
// each begun by a line "@@@ path"; text before the first such line is song.toml.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/song_compiler/cpp_writer.h"
#include "tools/song_compiler/song_tables.h"

namespace {

nightjar::song::MemorySourceFiles unpack(std::string_view input) {
  nightjar::song::MemorySourceFiles files;
  std::string path = "song.toml";
  std::string text;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
    input.remove_prefix(line.size());
    if (line.substr(0, 4) == "@@@ ") {
      files.set(path, text);
      path = std::string(line.substr(4, line.size() - 4 - (line.back() == '\n' ? 1 : 0)));
      text.clear();
    } else {
      text += line;
    }
  }
  files.set(path, text);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto files = unpack(std::string_view(reinterpret_cast<const char*>(data), size));
  nightjar::song::Diagnostics diagnostics;
  const auto tables = nightjar::song::compileSongFolder(files, diagnostics);
  if (tables) nightjar::song::generatedSource(*tables);
  return 0;
}
