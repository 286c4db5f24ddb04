// Console text through the standard handles: WriteConsoleA on a console,
// WriteFile when the handle leads to a file or a pipe.
#include "platform/console.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/system_error.h"

namespace nightjar {

namespace {

// The system's error code of the failed write, 0 when all was written or
// there is no handle to write to.
DWORD writeAll(HANDLE handle, const char* text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
  DWORD mode = 0;
  const bool console = GetConsoleMode(handle, &mode) != 0;
  auto remaining = static_cast<DWORD>(std::strlen(text));
  while (remaining > 0) {
    DWORD written = 0;
    const BOOL done = console ? WriteConsoleA(handle, text, remaining, &written, nullptr)
                              : WriteFile(handle, text, remaining, &written, nullptr);
    if (!done) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    text += written;
    remaining -= written;
  }
  return 0;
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

void printConsole(const char* text) {
  static bool failed = false;
  if (failed) return;
  if (const DWORD error = writeAll(standardOutput(), text); error != 0) {
    failed = true;
    printError(("nightjar: cannot write to standard output: " + describeSystemError(error)).c_str());
  }
}

void printError(const char* text) {
  writeAll(standardError(), text);
  writeAll(standardError(), "\n");
}

}  // namespace nightjar
