// Reading a song folder from disk or from memory.
#include "tools/song_compiler/source_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nightjar::song {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<std::string> DiskSourceFiles::read(const std::string& path) const {
  const std::filesystem::path full = std::filesystem::path(root_) / path;
  std::error_code error;
  if (!std::filesystem::is_regular_file(full, error)) return std::nullopt;
  std::ifstream stream(full, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<std::string> DiskSourceFiles::list(const std::string& folder, const std::string& extension) const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(root_) / folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && endsWith(name, extension)) names.push_back(folder + "/" + name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> MemorySourceFiles::read(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> MemorySourceFiles::list(const std::string& folder, const std::string& extension) const {
  std::vector<std::string> names;
  const std::string prefix = folder + "/";
  for (const auto& [path, text] : files_) {
    if (path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos &&
        endsWith(path, extension)) {
      names.push_back(path);
    }
  }
  return names;
}

}  // namespace nightjar::song
