#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace nightjar {

namespace {

// The errno of the failed write, 0 when all was written.
int writeAll(int descriptor, const char* text) {
  std::size_t remaining = std::strlen(text);
  while (remaining > 0) {
    const ssize_t written = ::write(descriptor, text, remaining);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    text += written;
    remaining -= static_cast<std::size_t>(written);
  }
  return 0;
}

// A closed pipe must not end the program: its writes fail with EPIPE instead.
bool ignoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

void printConsole(const char* text) {
  static const bool pipesIgnored = ignoreBrokenPipes();
  static bool failed = false;
  (void)pipesIgnored;
  if (failed) return;
  if (const int error = writeAll(STDOUT_FILENO, text); error != 0) {
    failed = true;
    printError((std::string("nightjar: cannot write to standard output: ") + std::strerror(error)).c_str());
  }
}

void printError(const char* text) {
  writeAll(STDERR_FILENO, text);
  writeAll(STDERR_FILENO, "\n");
}

}  // namespace nightjar
