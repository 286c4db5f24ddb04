// A scan of TOML text that knows strings and comments, and nothing else.
#include "tools/song_compiler/key_depth.h"

#include <string>

namespace nightjar::song {

namespace {

constexpr std::size_t kLongDelimiter = 3;  // """ and '''
// A multi-line string may end in up to two quotes of its own before its
// closing three.
constexpr std::size_t kQuotesBeforeClosing = 2;

bool isBareKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Walks a string that starts at `at`, counting its lines; returns the index
// just past its end.
std::size_t skipString(std::string_view text, std::size_t at, int& line) {
  const char quote = text[at];
  const bool basic = quote == '"';
  const std::string longDelimiter(kLongDelimiter, quote);
  const std::size_t delimiter = text.substr(at, kLongDelimiter) == longDelimiter ? kLongDelimiter : 1;
  const std::string_view closing = std::string_view(longDelimiter).substr(0, delimiter);
  std::size_t i = at + delimiter;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      if (delimiter == 1) return i;  // unclosed: the parser reports it
      ++line;
    }
    if (basic && c == '\\') {
      i += 2;
      continue;
    }
    if (text.substr(i, delimiter) == closing) {
      i += delimiter;
      for (std::size_t extra = 0; delimiter > 1 && extra < kQuotesBeforeClosing && i < text.size() && text[i] == quote;
           ++extra) {
        ++i;
      }
      return i;
    }
    ++i;
  }
  return i;
}

}  // namespace

std::optional<int> lineOfKeyDeeperThan(std::string_view text, int mostParts) {
  int line = 1;
  int dots = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      i = skipString(text, i, line);
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '.') {
      if (++dots >= mostParts) return line;
    } else if (c == '\n') {
      ++line;
      dots = 0;
    } else if (c != ' ' && c != '\t' && !isBareKeyCharacter(c)) {
      dots = 0;
    }
    ++i;
  }
  return std::nullopt;
}

}  // namespace nightjar::song
