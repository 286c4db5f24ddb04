// Song titles written into generated files: the C++ source of the song
// image and the page's timeline.
#pragma once

#include <string>
#include <string_view>

namespace nightjar::song {

// A printable ASCII text in double quotes, read back as the same text by
// both C++ and JSON: the two agree on every escape such a text needs.
inline std::string quotedText(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace nightjar::song
