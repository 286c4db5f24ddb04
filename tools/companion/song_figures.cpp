// Prints what the song image holds: module records by kind and by type, the
// sizes of the patch and pattern tables, and how close the song comes to the
// player's limits.
#include "tools/companion/song_figures.h"

#include <cstdio>
#include <numeric>
#include <span>

#include "modules/module_registry.h"
#include "song_image/module_records.h"

namespace nightjar::companion {

namespace {

// snprintf cuts output longer than 159 characters, so each formatted piece must stay under that.
std::string formatted(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string line(const char* format, auto... values) { return formatted(format, values...) + "\n"; }

std::string valuesText(std::span<const float> values) {
  std::string text;
  // The first value is printed bare and each later one after a comma, all with %g.
  for (const float value : values) text += formatted(text.empty() ? "%g" : ", %g", static_cast<double>(value));
  return text;
}

}  // namespace

// Walks every module record of the image and keeps this instrument's, so the listing follows the
// tables' own order.
std::string describePatch(const song::SongTables& tables, int instrument) {
  std::string text = line("instrument %d (%s): kind, slot, type, wiring (input <- slot:output), parameters, routings",
                          instrument, tables.instrumentNames[static_cast<std::size_t>(instrument)].c_str());
  // The return inside the lambda skips only this record, not the rest of the walk.
  forEachModuleRecord(tables.image(), [&](const ModuleRecord& record) {
    if (record.instrument != instrument) return;
    const ModuleTypeInfo* info = moduleTypeOfCode(record.moduleType);
    std::string wiring;
    // Connections come in triples of input, source slot and source output; a record with none
    // prints as -.
    for (std::size_t c = 0; c < record.connections.size(); c += 3) {
      wiring += formatted(wiring.empty() ? "in %d <- %d:%d" : ", in %d <- %d:%d", record.connections[c],
                          record.connections[c + 1], record.connections[c + 2]);
    }
    // Records without a module type hold the instrument's settings, and a type code the registry
    // does not know prints as ?.
    const std::string type =
        record.moduleType == kNoModule ? "settings" : (info != nullptr ? std::string(info->name) : "?");
    text += line("  %d %2d %3d %-12s %s", record.kind, record.moduleIndex, record.moduleType, type.c_str(),
                 wiring.empty() ? "-" : wiring.c_str());
    if (!record.parameters.empty()) text += "      values: " + valuesText(record.parameters) + "\n";
    for (const RoutingEntry& entry : record.routings)
      text += line("      route to %d amount %g", entry.targetAddress, static_cast<double>(entry.amount));
  });
  return text;
}

// The tempo field counts beats of four rows, as the row clock does; the
// song is written with eight rows to the beat that a listener taps.
constexpr int kRowsPerTempoBeat = 4;
constexpr int kRowsPerFeltBeat = 8;

std::string describeSong(const song::SongTables& tables) {
  // Casts each table's size to int so it matches the %d fields.
  const auto count = [](const auto& table) { return static_cast<int>(table.size()); };
  // The song's row count is the sum of every order position's length, so the last row printed is
  // one below it.
  const int rows = std::accumulate(tables.positionLengths.begin(), tables.positionLengths.end(), 0);
  const auto& byKind = tables.figures.recordsByKind;
  int created = 0;
  // Counts the modules created in the voice, instrument and modulation graphs; settings records
  // create none, so this total can be lower than the record count.
  for (const auto& [type, kinds] : tables.figures.modulesByType) created += kinds[0] + kinds[1] + kinds[2];

  std::string text;
  // For example, tempo 120 gives 480 rows per minute, which is 60 tapped beats per minute at eight
  // rows per beat.
  const double rowsPerMinute = tables.tempoForClock * kRowsPerTempoBeat;
  text += line("tempo %g: %g rows per minute, %g beats per minute at %d rows per beat", tables.tempoForClock,
               rowsPerMinute, rowsPerMinute / kRowsPerFeltBeat, kRowsPerFeltBeat);
  text += line("%d order positions cover rows 0 .. %d of %d", kOrderPositions, rows - 1, kSongRows);
  text += line("module records: %d (voice %d, instrument %d, modulation %d, settings %d), creating %d modules",
               byKind[0] + byKind[1] + byKind[2] + byKind[3], byKind[0], byKind[1], byKind[2], byKind[3], created);
  text += line("  %-4s %-14s %6s %11s %11s", "type", "", "voice", "instrument", "modulation");
  for (const auto& [type, kinds] : tables.figures.modulesByType) {
    const ModuleTypeInfo* info = moduleTypeOfCode(type);
    text += line("  %-4d %-14s %6d %11d %11d", type, info != nullptr ? std::string(info->name).c_str() : "?", kinds[0],
                 kinds[1], kinds[2]);
  }
  text += line("module record bytes: %d", count(tables.moduleRecords));
  // Each connection takes three entries of the list.
  text += line("connections: %d", count(tables.connectionList) / 3);
  text += line("parameter values: %d", count(tables.parameterValues));
  text += line("routings: %d", count(tables.routingList));
  text += line("patterns: %d stored, pattern 0 empty", count(tables.patternLengths));
  text += line("events: %d (notes %d, parameter changes %d)", count(tables.eventTags), count(tables.noteNumbers),
               count(tables.parameterChanges));
  text += line("most patch events posted to one instrument at start-up: %d of %d", tables.figures.mostStartupEvents,
               song::kStartupEventLimit);
  text += line("most entries in one row list: note-ons %d, note-offs %d, parameter changes %d (of %d)",
               tables.figures.mostNoteOns, tables.figures.mostNoteOffs, tables.figures.mostParameterChanges,
               song::kRowListCapacity);
  // A negative row means the song has no note-off, and the line is left out.
  if (tables.figures.lastNoteOffRow >= 0) text += line("latest note-off: row %d", tables.figures.lastNoteOffRow);
  return text;
}

}  // namespace nightjar::companion
