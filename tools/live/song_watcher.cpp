/*
 * Keeps a snapshot of every regular file under the folder, with its write time and size. changed()
 * compares a fresh scan against that snapshot, records when the newest differing file was written,
 * and then replaces the snapshot. compile runs the song compiler over the folder and hands back
 * its diagnostic lines.
 */
#include "tools/live/song_watcher.h"

#include "tools/song_compiler/diagnostics.h"
#include "tools/song_compiler/source_files.h"

namespace nightjar::live {

SongWatcher::SongWatcher(std::string folder) : folder_(std::move(folder)), files_(scan()) {}

std::map<std::string, SongWatcher::FileState> SongWatcher::scan() const {
  std::map<std::string, FileState> files;
  std::error_code error;
  // An error while walking ends the walk, and only the files listed by then are kept.
  for (auto entry = std::filesystem::recursive_directory_iterator(folder_, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code fileError;
    if (!entry->is_regular_file(fileError)) continue;
    const auto written = entry->last_write_time(fileError);
    const auto size = entry->file_size(fileError);
    // A file that went away between listing and looking counts at the next scan.
    if (!fileError) files[entry->path().string()] = FileState{written, size};
  }
  return files;
}

bool SongWatcher::changed() {
  std::map<std::string, FileState> files = scan();
  if (files == files_) return false;
  std::filesystem::file_time_type latest{};
  for (const auto& [path, state] : files) {
    const auto before = files_.find(path);
    // Only added or rewritten files give a time; removed files are absent from the new scan.
    if ((before == files_.end() || !(before->second == state)) && state.written > latest) latest = state.written;
  }
  // A removed file leaves no time behind: the change is as recent as now.
  lastWrite_ = latest == std::filesystem::file_time_type{} ? std::chrono::system_clock::now()
                                                           : std::chrono::file_clock::to_sys(latest);
  files_ = std::move(files);
  return true;
}

std::optional<song::SongTables> SongWatcher::compile(std::vector<std::string>& errors) const {
  song::Diagnostics diagnostics(folder_);
  // Reads the folder as it is now, so writes made after changed() are compiled too.
  std::optional<song::SongTables> tables = song::compileSongFolder(song::DiskSourceFiles(folder_), diagnostics);
  errors = diagnostics.lines();
  return tables;
}

}  // namespace nightjar::live
