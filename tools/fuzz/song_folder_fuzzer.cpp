// libFuzzer target: a song folder written to disk from the input and read
// back by the song compiler's folder reader. The input is packed as for the
// song-source fuzzer; a marker line "@@@ path => target" makes a symbolic
// link instead of a file, and a path ending in '/' an empty folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/fuzz/packed_song_folder.h"
#include "tools/song_compiler/song_tables.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLinkArrow = " => ";
constexpr std::size_t kLongestPath = 200;

// A folder of this process's own, emptied before each input and removed
// when the fuzzer exits.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "nightjar-folder-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& emptied() {
    std::error_code error;
    fs::remove_all(path_, error);
    fs::create_directory(path_, error);
    return path_;
  }

 private:
  fs::path path_;
};

bool hasControlCharacters(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// A relative path whose parts name no parent, so that nothing is written
// outside the scratch folder.
bool staysInside(const fs::path& path) {
  if (path.empty() || path.is_absolute()) return false;
  for (const fs::path& part : path) {
    if (part == "..") return false;
  }
  return true;
}

bool isWritablePath(std::string_view path) {
  if (path.empty() || path.size() > kLongestPath) return false;
  return !hasControlCharacters(path) && path.find('\\') == std::string_view::npos && staysInside(fs::path(path));
}

// Links may point upwards, but only to a place inside the folder.
bool isInsideTarget(const fs::path& link, std::string_view target) {
  if (target.empty() || hasControlCharacters(target) || fs::path(target).is_absolute()) return false;
  const fs::path resolved = (link.parent_path() / target).lexically_normal();
  return !resolved.empty() && *resolved.begin() != "..";
}

void writeEntry(const fs::path& root, const std::string& spec, const std::string& text) {
  std::error_code error;
  const std::size_t arrow = spec.find(kLinkArrow);
  const std::string path = spec.substr(0, arrow);
  if (!isWritablePath(path)) return;
  const fs::path full = root / path;
  fs::create_directories(full.parent_path(), error);
  if (arrow != std::string::npos) {
    const std::string target = spec.substr(arrow + kLinkArrow.size());
    if (isInsideTarget(fs::path(path), target)) fs::create_symlink(target, full, error);
  } else if (path.back() == '/') {
    fs::create_directories(full, error);
  } else {
    std::ofstream(full, std::ios::binary) << text;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nightjar;
  static ScratchFolder scratch;
  const fs::path& root = scratch.emptied();
  for (const auto& [path, text] : fuzz::unpackFiles(std::string_view(reinterpret_cast<const char*>(data), size))) {
    writeEntry(root, path, text);
  }
  song::Diagnostics diagnostics;
  song::compileSongFolder(song::DiskSourceFiles(root.string()), diagnostics);
  return 0;
}
