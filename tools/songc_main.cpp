// nightjar-songc: compiles the song folder into the C++ source of the song
// image at build time; any error in the source fails the build.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/song_compiler/cpp_writer.h"
#include "tools/song_compiler/song_tables.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nightjar-songc SONG_DIR OUTPUT.cpp\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string output = argv[2];
  nightjar::song::Diagnostics diagnostics(folder);
  const auto tables = nightjar::song::compileSongFolder(nightjar::song::DiskSourceFiles(folder), diagnostics);
  for (const std::string& line : diagnostics.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!tables) {
    std::fprintf(stderr, "nightjar-songc: the song in %s has %zu error(s)\n", folder.c_str(), diagnostics.lines().size());
    return 1;
  }
  const std::string source = nightjar::song::generatedSource(*tables);
  // Leaving an unchanged file alone spares the build a recompilation.
  std::ifstream existing(output, std::ios::binary);
  std::ostringstream previous;
  previous << existing.rdbuf();
  if (existing && previous.str() == source) return 0;
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << source;
  if (!file.flush()) {
    std::fprintf(stderr, "nightjar-songc: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
