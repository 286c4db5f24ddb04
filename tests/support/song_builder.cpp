/*
 * Collects a song image's tables in flat lists as a test adds modules, patterns and placements,
 * then returns a SongImage built from those lists. Each addModule call appends one module's record
 * bytes, connections, parameters and routings to the shared lists and raises the count for its
 * instrument and kind. Nothing marks where one module's entries end, so a reader can only find
 * them by walking the lists in the order the counts give. addPattern turns row-stamped notes and
 * parameter changes into delta-coded event tags, each with its payload in a separate list, and
 * place writes pattern numbers into the order list.
 */
#include "tests/support/song_builder.h"

#include <algorithm>

namespace nightjar::testing {

// Every order position starts 64 rows long, and nothing in this builder changes that.
SongBuilder::SongBuilder() { positionLengths_.fill(64); }

void SongBuilder::addModule(int instrument, int kind, std::uint8_t slot, std::uint8_t type,
                            std::vector<float> parameters, std::vector<Connection> connections,
                            std::vector<RoutingEntry> routings) {
  // Counts are instrument-major: with kGraphKinds kinds per instrument, instrument 2 and kind 1
  // land at index 2 * kGraphKinds + 1.
  moduleCounts_[static_cast<std::size_t>(instrument * kGraphKinds + kind)] += 1;
  // Each record has four header bytes: slot, type, parameter count and connection count, with both
  // counts cast to one byte.
  moduleRecords_.insert(moduleRecords_.end(), {slot, type, static_cast<std::uint8_t>(parameters.size()),
                                               static_cast<std::uint8_t>(connections.size())});
  // Only kind-2 records carry a fifth byte, their routing count.
  if (kind == 2) moduleRecords_.push_back(static_cast<std::uint8_t>(routings.size()));
  // Each connection takes three bytes in the order destination input, source module, source
  // output.
  for (const Connection& c : connections)
    connectionList_.insert(connectionList_.end(), {c.destInput, c.sourceModule, c.sourceOutput});
  parameterValues_.insert(parameterValues_.end(), parameters.begin(), parameters.end());
  routingList_.insert(routingList_.end(), routings.begin(), routings.end());
}

// Settings are stored as a kind-3 module with slot 0, type 255 and no connections; their values
// become its parameters.
void SongBuilder::addSettings(int instrument, std::vector<float> values) { addModule(instrument, 3, 0, 255, values); }

int SongBuilder::addPattern(std::vector<NoteEvent> notes,
                            std::vector<std::pair<std::int32_t, ParameterChange>> changes) {
  // Notes and changes are merged into one list so they can be sorted by row, while keeping which
  // list holds each payload.
  struct Item {
    std::int32_t row;
    bool isNote;
    std::size_t index;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < notes.size(); ++i) items.push_back({notes[i].row, true, i});
  for (std::size_t i = 0; i < changes.size(); ++i) items.push_back({changes[i].first, false, i});
  // Notes were pushed first, so the stable sort keeps notes ahead of changes on the same row, each
  // group in its given order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.row < b.row; });
  std::int32_t row = 0;
  for (const Item& item : items) {
    // Tags hold the distance in rows from the previous event: rows 0, 4, 4 give advances 0, 4, 0.
    const auto advance = static_cast<std::uint16_t>(item.row - row);
    row = item.row;
    if (item.isNote) {
      const NoteEvent& note = notes[item.index];
      eventTags_.push_back(advance);
      noteNumbers_.push_back(note.note);
      noteVelocities_.push_back(note.velocity);
      noteLengths_.push_back(note.length);
    } else {
      // A change's tag is its advance plus 256, so a change 4 rows after the previous event is
      // tagged 260.
      eventTags_.push_back(static_cast<std::uint16_t>(256 + advance));
      parameterChanges_.push_back(changes[item.index].second);
    }
  }
  // The stored length counts events, not rows.
  patternLengths_.push_back(static_cast<std::uint32_t>(items.size()));
  // Entry 0 is the preset empty pattern, so the first pattern added is numbered 1.
  return static_cast<int>(patternLengths_.size() - 1);
}

void SongBuilder::place(int instrument, int position, int pattern) {
  // The order list is instrument-major, kOrderPositions entries per instrument, and pattern
  // numbers are cut to one byte.
  orderList_[static_cast<std::size_t>(instrument * kOrderPositions + position)] = static_cast<std::uint8_t>(pattern);
}

SongImage SongBuilder::image() const {
  // Both tempo fields are fixed at 250.
  return SongImage{
      .moduleCounts = moduleCounts_,
      .moduleRecords = moduleRecords_,
      .connectionList = connectionList_,
      .parameterValues = parameterValues_,
      .routingList = routingList_,
      .positionLengths = positionLengths_,
      .patternLengths = patternLengths_,
      .eventTags = eventTags_,
      .noteNumbers = noteNumbers_,
      .noteVelocities = noteVelocities_,
      .noteLengths = noteLengths_,
      .parameterChanges = parameterChanges_,
      .orderList = orderList_,
      .tempo = 250.0f,
      .tempoForClock = 250.0,
  };
}

}  // namespace nightjar::testing
