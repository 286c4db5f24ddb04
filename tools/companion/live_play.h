// nightjar-tool play: the song through the sound output with a short lead,
// from any order position, looping a stretch, with instruments soloed or
// muted, and with every saved edit of the source heard at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nightjar::companion {

struct PlayRequest {
  std::string folder;
  std::optional<std::int32_t> fromPosition;
  std::optional<std::string> loop;  // "FIRST-LAST"
  bool watch = false;
  std::vector<std::string> solo;  // names or numbers, each item may list several with commas
  std::vector<std::string> mute;
  std::int32_t leadMilliseconds = 80;
};

// The process's exit status: 0 when the song played out, 128 plus the
// signal's number when Ctrl-C or SIGTERM stopped it, 1 on any failure.
int playSong(const PlayRequest& request);

}  // namespace nightjar::companion
