// How deep the keys of a TOML text reach, found before it is parsed: the
// parser builds a table per part of a dotted key ("a.b.c" is three), and a
// key of a million parts would overflow its stack.
#pragma once

#include <optional>
#include <string_view>

namespace nightjar::song {

// No key of the song source has more than two parts.
inline constexpr int kMostKeyParts = 16;

// The first line holding a run of more than `mostParts` dotted parts
// outside strings and comments, or nothing. A number such as 1.5 counts as
// two parts, so a limit above two never refuses a value.
std::optional<int> lineOfKeyDeeperThan(std::string_view text, int mostParts);

}  // namespace nightjar::song
