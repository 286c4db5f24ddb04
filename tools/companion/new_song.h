// `nightjar-tool new`: a small song to start a piece of one's own from.
#pragma once

#include <string>

namespace nightjar::companion {

// Writes the starter song into `folder`, which must not exist or be empty,
// so that nothing of the user's is ever overwritten. Returns what went
// wrong, or "" once every file is written.
std::string writeNewSong(const std::string& folder);

}  // namespace nightjar::companion
