// Console text through the standard handles: WriteConsoleA on a console,
// WriteFile when the handle leads to a file or a pipe.
#include "platform/console.h"

#include <windows.h>

#include <cstring>

namespace nightjar {

namespace {

void writeAll(HANDLE handle, const char* text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  auto remaining = static_cast<DWORD>(std::strlen(text));
  while (remaining > 0) {
    DWORD written = 0;
    const BOOL done = console ? WriteConsoleA(handle, text, remaining, &written, nullptr)
                              : WriteFile(handle, text, remaining, &written, nullptr);
    if (!done || written == 0) return;
    text += written;
    remaining -= written;
  }
}

HANDLE standardOutput() {
  static const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle;
}

HANDLE standardError() {
  static const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle;
}

}  // namespace

void printConsole(const char* text) { writeAll(standardOutput(), text); }

void printError(const char* text) {
  writeAll(standardError(), text);
  writeAll(standardError(), "\n");
}

}  // namespace nightjar
