// The song image's tables compiled from the song source, held in vectors,
// with the figures that describe them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "song_image/song_image.h"
#include "tools/song_compiler/diagnostics.h"
#include "tools/song_compiler/song_source.h"
#include "tools/song_compiler/source_files.h"

namespace nightjar::song {

inline constexpr int kRowListCapacity = 10;
inline constexpr int kStartupEventLimit = 2560;

// What the tables hold, beyond their sizes.
struct SongFigures {
  std::array<int, kGraphKinds> recordsByKind{};
  std::vector<std::pair<int, std::array<int, kGraphKinds>>> modulesByType;  // type code, count per kind
  int mostStartupEvents = 0;                                                // patch events posted to one instrument
  int mostNoteOns = 0;                                                      // in one row list of one instrument
  int mostNoteOffs = 0;
  int mostParameterChanges = 0;
  int lastNoteOffRow = -1;  // the latest row a note-off falls on, -1 without notes
};

// A section of the arrangement in rows of the song.
struct SongSection {
  std::string name;
  int firstRow = 0;
  int endRow = 0;  // the next section's first row, or the song's end
};

struct SongTables {
  std::vector<std::uint8_t> moduleCounts;
  std::vector<std::uint8_t> moduleRecords;
  std::vector<std::uint8_t> connectionList;
  std::vector<float> parameterValues;
  std::vector<RoutingEntry> routingList;
  std::vector<std::uint16_t> positionLengths;
  std::vector<std::uint32_t> patternLengths;
  std::vector<std::uint16_t> eventTags;
  std::vector<std::uint8_t> noteNumbers;
  std::vector<std::uint8_t> noteVelocities;
  std::vector<std::uint16_t> noteLengths;
  std::vector<ParameterChange> parameterChanges;
  std::vector<std::uint8_t> orderList;
  float tempo = 0.0f;
  double tempoForClock = 0.0;

  std::string title;        // empty when the song names none
  std::string description;  // likewise
  std::vector<std::string> instrumentNames;
  std::vector<SongSection> sections;
  SongFigures figures;

  // A view of the tables for the player; valid while the tables live.
  SongImage image() const;
};

// The tables of a checked song, or nothing when the source has errors.
std::optional<SongTables> compileSong(const SongSource& source, Diagnostics& diagnostics);

// Reads and compiles a song folder.
std::optional<SongTables> compileSongFolder(const SourceFiles& files, Diagnostics& diagnostics);

}  // namespace nightjar::song
