// The files of a song folder, read from disk or held in memory (tests and
// the fuzzer).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nightjar::song {

// Far beyond any song's file (the whole song folder holds about 150 kB),
// and small enough that parsing it stays a matter of a second.
inline constexpr std::uintmax_t kLargestSourceFile = 1 << 20;

// A file's text, or why there is none, worded for a message.
struct SourceText {
  std::optional<std::string> text;
  std::string failure;
};

// The files of a folder, or why it could not be listed (wholly or in part).
struct FolderListing {
  std::vector<std::string> files;
  std::string failure;
};

class SourceFiles {
 public:
  virtual ~SourceFiles() = default;
  // The text of a file given relative to the song folder.
  virtual SourceText read(const std::string& path) const = 0;
  // The files directly inside a folder whose names end in `extension`,
  // sorted; a folder that does not exist has none.
  virtual FolderListing list(const std::string& folder, const std::string& extension) const = 0;
};

class DiskSourceFiles final : public SourceFiles {
 public:
  explicit DiskSourceFiles(std::string root) : root_(std::move(root)) {}
  SourceText read(const std::string& path) const override;
  FolderListing list(const std::string& folder, const std::string& extension) const override;

 private:
  std::string root_;
};

class MemorySourceFiles final : public SourceFiles {
 public:
  MemorySourceFiles() = default;
  explicit MemorySourceFiles(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  void set(const std::string& path, std::string text) { files_[path] = std::move(text); }
  SourceText read(const std::string& path) const override;
  FolderListing list(const std::string& folder, const std::string& extension) const override;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace nightjar::song
