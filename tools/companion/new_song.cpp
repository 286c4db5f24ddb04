/*
 * Writes the starter song only after checking that the target folder is missing or empty. Each
 * starter file is then written atomically, after creating its parent folders. The first failure
 * stops the loop and returns its reason; files written before it stay in place.
 */
#include "tools/companion/new_song.h"

#include <filesystem>
#include <system_error>

#include "platform/file_output.h"
#include "tools/companion/starter_song.h"

namespace nightjar::companion {

namespace fs = std::filesystem;

namespace {

// Why the folder cannot take a new song, or "".
std::string unusable(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  // Not-found is tested before the error because status may also set the error code for a missing
  // path, and a missing folder is usable since create_directories makes it later.
  if (status.type() == fs::file_type::not_found) return "";
  if (error) return "cannot look at " + folder.string() + ": " + error.message();
  if (!fs::is_directory(status)) return folder.string() + " exists and is not a folder";
  const bool empty = fs::is_empty(folder, error);
  if (error) return "cannot look into " + folder.string() + ": " + error.message();
  if (!empty) return folder.string() + " is not empty; a new song goes only into a new or empty folder";
  return "";
}

}  // namespace

std::string writeNewSong(const std::string& folder) {
  const fs::path root(folder);
  if (std::string problem = unusable(root); !problem.empty()) return problem;
  for (const SongFile& file : starterSongFiles()) {
    const fs::path path = root / fs::path(file.path);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return "cannot make " + path.parent_path().string() + ": " + error.message();
    if (std::string failure = writeFileAtomically(path.string(), file.text.data(), file.text.size());
        !failure.empty()) {
      return "cannot write " + path.string() + ": " + failure;
    }
  }
  return "";
}

}  // namespace nightjar::companion
