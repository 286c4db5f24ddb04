// Collects the song compiler's complaints.
#include "tools/song_compiler/diagnostics.h"

#include <cstdio>

namespace nightjar::song {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

// Names quoted from the source may hold any byte; a NUL would end the line
// wherever it is printed as a C string, a line end would split it. Control
// characters are shown as \xNN; bytes beyond ASCII are left to the terminal.
std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte != kDelete) {
      shown += c;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    shown += escaped;
  }
  return shown;
}

}  // namespace

void Diagnostics::error(const SourceLocation& where, const std::string& message) {
  const std::string line = where.line > 0 ? ":" + std::to_string(where.line) : "";
  entries_.push_back({where, printable(message)});
  lines_.push_back((folder_.empty() ? "" : folder_ + "/") + where.file + line + ": " + entries_.back().message);
}

}  // namespace nightjar::song
