// Atomic file writing with POSIX calls: a private temporary file, fsync and rename.
#include "platform/file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nightjar {

namespace {
std::string reasonFor(int error) { return std::strerror(error); }

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}
}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path)
    : path_(path), temporaryPath_(directoryOf(path) + ".nightjar-XXXXXX") {
  const int descriptor = ::mkstemp(temporaryPath_.data());
  if (descriptor < 0) {
    failure_ = reasonFor(errno);
    temporaryPath_.clear();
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
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(descriptor, 0666 & ~mask) != 0 && failure_.empty()) failure_ = reasonFor(errno);
  if (::close(descriptor) != 0 && failure_.empty()) failure_ = reasonFor(errno);
  if (failure_.empty() && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) failure_ = reasonFor(errno);
  if (failure_.empty()) temporaryPath_.clear();
  return failure_;
}

}  // namespace nightjar
