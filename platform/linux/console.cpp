#include "platform/console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace nightjar {

namespace {
void writeAll(int descriptor, const char* text) {
  std::size_t remaining = std::strlen(text);
  while (remaining > 0) {
    const ssize_t written = ::write(descriptor, text, remaining);
    if (written <= 0) return;
    text += written;
    remaining -= static_cast<std::size_t>(written);
  }
}
}  // namespace

void printConsole(const char* text) { writeAll(STDOUT_FILENO, text); }

void printError(const char* text) {
  writeAll(STDERR_FILENO, text);
  writeAll(STDERR_FILENO, "\n");
}

}  // namespace nightjar
