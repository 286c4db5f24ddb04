// Where in the song source something was written, and the list of what is
// wrong with it, one line each.
#pragma once

#include <string>
#include <vector>

namespace nightjar::song {

struct SourceLocation {
  std::string file;  // relative to the song folder
  int line = 0;      // 0 for a whole folder
};

// One complaint, for an editor that marks the line.
struct Diagnostic {
  SourceLocation where;
  std::string message;  // printable: control characters shown as \xNN
};

class Diagnostics {
 public:
  // `folder` is put before every file name, so that the lines name files
  // as the reader's shell sees them.
  explicit Diagnostics(std::string folder = "") : folder_(std::move(folder)) {}
  void error(const SourceLocation& where, const std::string& message);
  bool failed() const { return !lines_.empty(); }
  // "file:line: message" ("folder: message"), in the order they were found.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<Diagnostic>& entries() const { return entries_; }

 private:
  std::string folder_;
  std::vector<std::string> lines_;
  std::vector<Diagnostic> entries_;
};

}  // namespace nightjar::song
