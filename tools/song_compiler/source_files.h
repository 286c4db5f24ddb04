// The files of a song folder, read from disk or held in memory (tests and
// the fuzzer).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nightjar::song {

class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  // The text of a file given relative to the song folder, or nothing.
  virtual std::optional<std::string> read(const std::string& path) const = 0;
  // The files directly inside a folder whose names end in `extension`, sorted.
  virtual std::vector<std::string> list(const std::string& folder, const std::string& extension) const = 0;
};

class DiskSourceFiles final : public SourceFiles {
 public:
  explicit DiskSourceFiles(std::string root) : root_(std::move(root)) {}
  std::optional<std::string> read(const std::string& path) const override;
  std::vector<std::string> list(const std::string& folder, const std::string& extension) const override;

 private:
  std::string root_;
};

class MemorySourceFiles final : public SourceFiles {
 public:
  MemorySourceFiles() = default;
  explicit MemorySourceFiles(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  void set(const std::string& path, std::string text) { files_[path] = std::move(text); }
  std::optional<std::string> read(const std::string& path) const override;
  std::vector<std::string> list(const std::string& folder, const std::string& extension) const override;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace nightjar::song
