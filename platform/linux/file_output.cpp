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

std::string writeAndSync(int descriptor, const char* data, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = ::write(descriptor, data, bytes);
    if (written < 0) {
      if (errno == EINTR) continue;
      return reasonFor(errno);
    }
    data += written;
    bytes -= static_cast<std::size_t>(written);
  }
  if (::fsync(descriptor) != 0) return reasonFor(errno);
  return {};
}
}  // namespace

std::string writeFileAtomically(const std::string& path, const void* data, std::size_t bytes) {
  std::string temporary = directoryOf(path) + ".nightjar-XXXXXX";
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) return reasonFor(errno);

  std::string failure = writeAndSync(descriptor, static_cast<const char*>(data), bytes);
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(descriptor, 0666 & ~mask) != 0 && failure.empty()) failure = reasonFor(errno);
  if (::close(descriptor) != 0 && failure.empty()) failure = reasonFor(errno);
  if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) failure = reasonFor(errno);
  if (!failure.empty()) ::unlink(temporary.c_str());
  return failure;
}

}  // namespace nightjar
