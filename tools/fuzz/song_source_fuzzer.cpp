// libFuzzer target: random bytes as a song folder, through the song-source
// parser, the compiler and the C++ writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/fuzz/packed_song_folder.h"
#include "tools/song_compiler/cpp_writer.h"
#include "tools/song_compiler/song_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto files = nightjar::fuzz::unpackSongFolder(std::string_view(reinterpret_cast<const char*>(data), size));
  nightjar::song::Diagnostics diagnostics;
  const auto tables = nightjar::song::compileSongFolder(files, diagnostics);
  if (tables) nightjar::song::generatedSource(*tables);
  return 0;
}
