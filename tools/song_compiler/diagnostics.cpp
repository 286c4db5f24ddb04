// Collects the song compiler's complaints.
#include "tools/song_compiler/diagnostics.h"

namespace nightjar::song {

void Diagnostics::error(const SourceLocation& where, const std::string& message) {
  const std::string line = where.line > 0 ? ":" + std::to_string(where.line) : "";
  lines_.push_back((folder_.empty() ? "" : folder_ + "/") + where.file + line + ": " + message);
}

}  // namespace nightjar::song
