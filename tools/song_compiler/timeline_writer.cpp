#include "tools/song_compiler/timeline_writer.h"

#include <charconv>
#include <sstream>

#include "platform/audio_format.h"
#include "tools/song_compiler/quoted_text.h"

namespace nightjar::song {

namespace {

// The row length as the player's row clock has it.
double rowSeconds(const SongTables& tables) { return secondsPerRow(tables.tempoForClock); }

// The shortest text that reads back as the same double.
std::string exactNumber(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}

// A time to the millisecond, as much as a timeline can show.
std::string seconds(double value) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  return std::string(text, end);
}

}  // namespace

std::string timelineJson(const SongTables& tables) {
  const double secondsPerRow = rowSeconds(tables);
  std::ostringstream json;
  json << "{\n"
       << "  \"generated\": \"by nightjar-songc from the song source folder; do not edit\",\n"
       << "  \"title\": " << quotedText(tables.title) << ",\n"
       << "  \"description\": " << quotedText(tables.description) << ",\n"
       << "  \"rowSeconds\": " << exactNumber(secondsPerRow) << ",\n"
       << "  \"sections\": [";
  const char* separator = "\n";
  for (const SongSection& section : tables.sections) {
    // Section names hold no characters that JSON would have to escape.
    json << separator << "    {\"name\": \"" << section.name << "\", \"firstRow\": " << section.firstRow
         << ", \"endRow\": " << section.endRow << ", \"start\": " << seconds(section.firstRow * secondsPerRow)
         << ", \"end\": " << seconds(section.endRow * secondsPerRow) << "}";
    separator = ",\n";
  }
  json << (tables.sections.empty() ? "]\n" : "\n  ]\n") << "}\n";
  return json.str();
}

}  // namespace nightjar::song
