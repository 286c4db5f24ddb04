// Reading a song folder from disk or from memory.
#include "tools/song_compiler/source_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace nightjar::song {

namespace {

namespace fs = std::filesystem;

// Each read takes at most 65536 bytes into a buffer on the stack.
constexpr std::size_t kReadChunk = 1 << 16;

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns no text, with the failure message.
SourceText failedRead(std::string failure) { return {std::nullopt, std::move(failure)}; }

SourceText unreadable(const std::error_code& error) {
  return failedRead("the file cannot be read: " + error.message());
}

SourceText tooLarge(std::uintmax_t bytes) {
  return failedRead("the file holds " + std::to_string(bytes) + " bytes, more than the " +
                    std::to_string(kLargestSourceFile) + " a song file may hold");
}

// Lets unique_ptr close the file on every return from read.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The path is taken relative to root_, and its status is checked before the file is opened.
SourceText DiskSourceFiles::read(const std::string& path) const {
  const fs::path full = fs::path(root_) / path;
  std::error_code error;
  const fs::file_status status = fs::status(full, error);
  // Tested before error, so a missing file gets its own message whatever the error code says.
  if (status.type() == fs::file_type::not_found) return failedRead("the file is missing");
  if (error) return unreadable(error);
  if (status.type() == fs::file_type::directory) return failedRead("this is a folder, not a file");
  if (status.type() != fs::file_type::regular) return failedRead("this is not a plain file");
  // The size is checked before anything is read, and again while reading,
  // since the file may grow in between.
  const std::uintmax_t bytes = fs::file_size(full, error);
  if (error) return unreadable(error);
  if (bytes > kLargestSourceFile) return tooLarge(bytes);
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(full.string().c_str(), "rb"));
  if (!file) return unreadable(std::error_code(errno, std::generic_category()));
  std::string text;
  char chunk[kReadChunk];
  // fread returns 0 at end of file or on error; ferror below tells the two apart.
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get())) {
    text.append(chunk, got);
    // For example, a file that grew past the limit after its size was checked stops here, with the
    // size read so far.
    if (text.size() > kLargestSourceFile) return tooLarge(text.size());
  }
  if (std::ferror(file.get())) return unreadable(std::error_code(errno, std::generic_category()));
  // An empty failure marks success.
  return {std::move(text), ""};
}

// A missing folder gives an empty listing with no failure.
FolderListing DiskSourceFiles::list(const std::string& folder, const std::string& extension) const {
  FolderListing listing;
  std::error_code error;
  fs::directory_iterator entry(fs::path(root_) / folder, error);
  if (error == std::errc::no_such_file_or_directory) return listing;
  // The error-code increment lets a failure end the loop; files found before it are still listed.
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!endsWith(name, extension)) continue;
    // A symbolic link to nothing is no file of the song (editors leave
    // such links as locks); every other entry is read, and what keeps it
    // from being read is reported then.
    std::error_code statusError;
    if (entry->status(statusError).type() == fs::file_type::not_found) continue;
    listing.files.push_back(folder + "/" + name);
  }
  if (error) listing.failure = "the folder cannot be read: " + error.message();
  // Sorted so the order does not depend on how the file system lists entries.
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

// Returns the stored text as it is, with no size check.
SourceText MemorySourceFiles::read(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return failedRead("the file is missing");
  return {found->second, ""};
}

// Lists only direct children: with folder "patterns", "patterns/a.txt" is listed and
// "patterns/x/a.txt" is not. This listing never reports a failure.
FolderListing MemorySourceFiles::list(const std::string& folder, const std::string& extension) const {
  FolderListing listing;
  const std::string prefix = folder + "/";
  for (const auto& [path, text] : files_) {
    if (path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos &&
        endsWith(path, extension)) {
      listing.files.push_back(path);
    }
  }
  return listing;
}

}  // namespace nightjar::song
