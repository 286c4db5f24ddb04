// nightjar-songc: compiles the song folder into the C++ source of the song
// image at build time, or into the timeline of its sections for the web
// page; any error in the source fails the build.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/song_compiler/cpp_writer.h"
#include "tools/song_compiler/song_tables.h"
#include "tools/song_compiler/timeline_writer.h"

namespace {

// Leaving an unchanged file alone spares the build a recompilation.
bool writeIfChanged(const std::string& path, const std::string& content) {
  std::ifstream existing(path, std::ios::binary);
  std::ostringstream previous;
  previous << existing.rdbuf();
  if (existing && previous.str() == content) return true;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const bool timeline = argc == 4 && std::strcmp(argv[1], "--timeline") == 0;
  if (argc != 3 && !timeline) {
    std::fprintf(stderr,
                 "usage: nightjar-songc SONG_DIR OUTPUT.cpp\n"
                 "       nightjar-songc --timeline SONG_DIR OUTPUT.json\n");
    return 2;
  }
  const std::string folder = argv[argc - 2];
  const std::string output = argv[argc - 1];
  nightjar::song::Diagnostics diagnostics(folder);
  const auto tables = nightjar::song::compileSongFolder(nightjar::song::DiskSourceFiles(folder), diagnostics);
  for (const std::string& line : diagnostics.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!tables) {
    std::fprintf(stderr, "nightjar-songc: the song in %s has %zu error(s)\n", folder.c_str(),
                 diagnostics.lines().size());
    return 1;
  }
  const std::string content =
      timeline ? nightjar::song::timelineJson(*tables) : nightjar::song::generatedSource(*tables);
  if (!writeIfChanged(output, content)) {
    std::fprintf(stderr, "nightjar-songc: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
