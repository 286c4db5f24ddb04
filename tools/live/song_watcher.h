// Notices when a file under a song folder has been written, and compiles the
// folder again.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/song_compiler/song_tables.h"

namespace nightjar::live {

class SongWatcher {
 public:
  explicit SongWatcher(std::string folder);

  // True when a file has been added, removed or written since the last call
  // (or since construction).
  bool changed();
  // When the latest change that changed() saw was written.
  std::chrono::system_clock::time_point lastWrite() const { return lastWrite_; }

  // The folder's song, or nothing with the lines that say what is wrong.
  std::optional<song::SongTables> compile(std::vector<std::string>& errors) const;

 private:
  struct FileState {
    std::filesystem::file_time_type written;
    std::uintmax_t size;
    bool operator==(const FileState&) const = default;
  };
  std::map<std::string, FileState> scan() const;

  std::string folder_;
  std::map<std::string, FileState> files_;
  std::chrono::system_clock::time_point lastWrite_;
};

}  // namespace nightjar::live
