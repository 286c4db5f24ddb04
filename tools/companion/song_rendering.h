// Rendering for the companion tool: the whole song as the player renders
// it, one stem per instrument, and a patch playing a given note list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song_image/song_image.h"

namespace nightjar::companion {

// Reports how far a long render has come, on standard error when that is a
// terminal and the render has taken more than a second.
class Progress {
 public:
  explicit Progress(std::string label);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void update(std::int64_t done, std::int64_t total);

 private:
  std::string label_;
  bool terminal_;
  bool shown_ = false;
  std::int64_t startMicroseconds_;
  int lastPercent_ = -1;
};

// The bytes the player writes as music.wav.
std::vector<std::uint8_t> renderSong(const SongImage& song, Progress& progress);

// One WAV image per instrument, the others muted; their samples add up to
// the song's before the final rounding to 16 bits.
std::array<std::vector<std::uint8_t>, kInstrumentCount> renderStems(const SongImage& song, Progress& progress);

struct AuditionNote {
  std::int32_t note = 60;
  std::int32_t velocity = 100;
  std::int64_t startSample = 0;
  std::int64_t endSample = 0;
};

// "NOTE[,VELOCITY[,START[,LENGTH]]]": a note name or number; START and
// LENGTH in rows, or in seconds with an "s" after the number. A note
// without a start follows the previous one; the length defaults to 4 rows.
// Returns an empty string, or what is wrong with `text`.
std::string parseAuditionNotes(const std::vector<std::string>& texts, double tempo, std::vector<AuditionNote>& notes);

// One instrument of the song playing the notes, rendered until it has
// fallen silent after the last note or `tailSeconds` have passed.
std::vector<std::uint8_t> renderAudition(const SongImage& song, std::int32_t instrument,
                                         const std::vector<AuditionNote>& notes, double tailSeconds,
                                         Progress& progress);

}  // namespace nightjar::companion
