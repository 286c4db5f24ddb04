// Whole files written beside their place and moved over it once complete.
#include "platform/file_output.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/system_error.h"

namespace nightjar {

namespace {

std::string lastError() { return describeSystemError(GetLastError()); }

// The directory keeps its trailing separator, so "out/music.wav" gives "out/" and a bare
// "music.wav" gives ".". The temporary file is thus made in the target's own folder, where the
// final move can replace the target.
std::string directoryOf(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

HANDLE fileOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  // Moving over a folder fails only at the end; it is found out before any work.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    failure_ = "it is a folder";
    return;
  }
  // GetTempFileName makes the file, empty, under a name of its own choosing.
  char temporary[MAX_PATH];
  // A unique number of 0 makes GetTempFileName create the file. temporaryPath_ is recorded right
  // after, so the destructor deletes the file even when opening it below fails.
  if (GetTempFileNameA(directoryOf(path).c_str(), "nj", 0, temporary) == 0) {
    failure_ = lastError();
    return;
  }
  temporaryPath_ = temporary;
  // TRUNCATE_EXISTING is used because the file already exists. Share mode 0 keeps other openers
  // out until commit.
  const HANDLE file =
      CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure_ = lastError();
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

// After a successful commit the temporary path is empty, so only an uncommitted or failed write is
// deleted. The existing target is never touched here.
AtomicFileWriter::~AtomicFileWriter() {
  if (handle_ != -1) CloseHandle(fileOf(handle_));
  if (!temporaryPath_.empty()) DeleteFileA(temporaryPath_.c_str());
}

void AtomicFileWriter::write(const void* data, std::size_t bytes) {
  const char* next = static_cast<const char*>(data);
  while (failure_.empty() && bytes > 0) {
    // WriteFile takes a DWORD count, so at most 1 GiB goes out per call; 3 GiB takes three calls.
    // Short writes loop on from where they stopped.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(fileOf(handle_), next, chunk, &written, nullptr)) {
      failure_ = lastError();
      return;
    }
    next += written;
    bytes -= written;
  }
}

std::string AtomicFileWriter::commit() {
  if (handle_ == -1) return failure_;
  const HANDLE file = fileOf(handle_);
  // The handle is marked closed before anything can fail. The destructor then never closes it
  // twice, and a second commit returns the stored failure.
  handle_ = -1;
  // The data is flushed before the move, so the final name never shows unwritten contents. Each
  // later step runs only while no failure has been recorded, so the first one is kept.
  if (failure_.empty() && !FlushFileBuffers(file)) failure_ = lastError();
  if (!CloseHandle(file) && failure_.empty()) failure_ = lastError();
  if (failure_.empty() &&
      !MoveFileExA(temporaryPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failure_ = lastError();
  // Clearing the path keeps the destructor from deleting the file now under the target's name.
  if (failure_.empty()) temporaryPath_.clear();
  return failure_;
}

}  // namespace nightjar
