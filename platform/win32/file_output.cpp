// Whole files written beside their place and moved over it once complete.
#include "platform/file_output.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/system_error.h"

namespace nightjar {

namespace {

std::string lastError() { return describeSystemError(GetLastError()); }

std::string directoryOf(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

std::string writeAndFlush(HANDLE file, const char* data, std::size_t bytes) {
  while (bytes > 0) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr)) return lastError();
    data += written;
    bytes -= written;
  }
  if (!FlushFileBuffers(file)) return lastError();
  return {};
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const void* data, std::size_t bytes) {
  // GetTempFileName makes the file, empty, under a name of its own choosing.
  char temporary[MAX_PATH];
  if (GetTempFileNameA(directoryOf(path).c_str(), "nj", 0, temporary) == 0) return lastError();
  const HANDLE file =
      CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string failure;
  if (file == INVALID_HANDLE_VALUE) {
    failure = lastError();
  } else {
    failure = writeAndFlush(file, static_cast<const char*>(data), bytes);
    if (!CloseHandle(file) && failure.empty()) failure = lastError();
  }
  if (failure.empty() &&
      !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failure = lastError();
  if (!failure.empty()) DeleteFileA(temporary);
  return failure;
}

}  // namespace nightjar
