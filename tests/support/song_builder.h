// Builds small song images in tests: patch records, patterns and order lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "song_image/song_image.h"

namespace nightjar::testing {

struct Connection {
  std::uint8_t destInput, sourceModule, sourceOutput;
};

struct NoteEvent {
  std::int32_t row;  // within the pattern
  std::uint8_t note, velocity;
  std::uint16_t length;
};

class SongBuilder {
 public:
  SongBuilder();

  // Records must be added in table order: instrument, then kind.
  void addModule(int instrument, int kind, std::uint8_t slot, std::uint8_t type, std::vector<float> parameters = {},
                 std::vector<Connection> connections = {}, std::vector<RoutingEntry> routings = {});
  void addSettings(int instrument, std::vector<float> values);
  // Returns the pattern number; pattern 0 is the empty pattern.
  int addPattern(std::vector<NoteEvent> notes, std::vector<std::pair<std::int32_t, ParameterChange>> changes = {});
  void place(int instrument, int position, int pattern);

  // The image points into this builder, which must outlive it.
  SongImage image() const;

 private:
  std::array<std::uint8_t, kInstrumentCount * kGraphKinds> moduleCounts_{};
  std::vector<std::uint8_t> moduleRecords_;
  std::vector<std::uint8_t> connectionList_;
  std::vector<float> parameterValues_;
  std::vector<RoutingEntry> routingList_;
  std::array<std::uint16_t, kOrderPositions> positionLengths_{};
  std::vector<std::uint32_t> patternLengths_{0};
  std::vector<std::uint16_t> eventTags_;
  std::vector<std::uint8_t> noteNumbers_, noteVelocities_;
  std::vector<std::uint16_t> noteLengths_;
  std::vector<ParameterChange> parameterChanges_;
  std::array<std::uint8_t, kInstrumentCount * kOrderPositions> orderList_{};
};

}  // namespace nightjar::testing
