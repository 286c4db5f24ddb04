// Atomic file writing with POSIX calls: a file with no name until it is
// complete (O_TMPFILE, then linkat and rename), so that nothing is left
// behind however the program ends; a private named temporary file where the
// file system offers no such thing.
#include "platform/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace nightjar {

namespace {

constexpr int kLinkAttempts = 100;

std::string reasonFor(int error) { return std::strerror(error); }

// The folder part of `path` with its slash, "./" for a bare name.
std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Renaming over a folder fails only at the end; it is found out before any work.
bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Gives the unnamed file `descriptor` the name `name`: through the descriptor
// itself where the process may, else through its entry in /proc.
bool linkUnnamed(int descriptor, const std::string& name) {
  if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  const std::string procEntry = "/proc/self/fd/" + std::to_string(descriptor);
  return ::linkat(AT_FDCWD, procEntry.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The unnamed file linked under a fresh name beside `path`, to be renamed over
// it, since linkat does not replace an existing file; empty when it fails.
std::string linkBeside(int descriptor, const std::string& path) {
  const std::string stem = directoryOf(path) + ".nightjar-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kLinkAttempts; ++attempt) {
    std::string name = stem + std::to_string(attempt);
    if (linkUnnamed(descriptor, name)) return name;
    if (errno != EEXIST) break;
  }
  return {};
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
  if (isDirectory(path)) {
    failure_ = reasonFor(EISDIR);
    return;
  }
  const std::string directory = directoryOf(path);
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    temporaryPath_ = directory + ".nightjar-XXXXXX";
    descriptor = ::mkstemp(temporaryPath_.data());
    if (descriptor < 0) temporaryPath_.clear();
  }
  if (descriptor < 0) {
    failure_ = reasonFor(errno);
    return;
  }
  handle_ = descriptor;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void AtomicFileWriter::write(const void* data, std::size_t bytes) {
  const char* next = static_cast<const char*>(data);
  while (failure_.empty() && bytes > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), next, bytes);
    if (written < 0) {
      if (errno != EINTR) failure_ = reasonFor(errno);
      continue;
    }
    next += written;
    bytes -= static_cast<std::size_t>(written);
  }
}

std::string AtomicFileWriter::commit() {
  if (handle_ < 0) return failure_;
  const int descriptor = static_cast<int>(handle_);
  handle_ = -1;
  if (failure_.empty() && ::fsync(descriptor) != 0) failure_ = reasonFor(errno);
  if (!temporaryPath_.empty()) {
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor, 0666 & ~mask) != 0 && failure_.empty()) failure_ = reasonFor(errno);
  } else if (failure_.empty()) {
    temporaryPath_ = linkBeside(descriptor, path_);
    if (temporaryPath_.empty()) failure_ = reasonFor(errno);
  }
  if (::close(descriptor) != 0 && failure_.empty()) failure_ = reasonFor(errno);
  if (failure_.empty() && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) failure_ = reasonFor(errno);
  if (failure_.empty()) temporaryPath_.clear();
  return failure_;
}

}  // namespace nightjar
