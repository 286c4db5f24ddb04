// A song without instruments or notes: the player runs its whole length in silence.
#include <array>

#include "player/song_image.h"

namespace nightjar {

namespace {
// All module counts are zero, so no instrument gets a module in any graph kind, and the record,
// connection, parameter and routing lists can stay empty.
constexpr std::array<std::uint8_t, kInstrumentCount * kGraphKinds> kNoModules{};
constexpr std::array<std::uint16_t, kOrderPositions> kPositionLengths = [] {
  std::array<std::uint16_t, kOrderPositions> lengths{};
  // Every one of the kOrderPositions positions gets the same length, 64.
  lengths.fill(64);
  return lengths;
}();
// One pattern of length 0; the event and note tables are empty.
constexpr std::array<std::uint32_t, 1> kPatternLengths{0};
// The order list is all zeros, kInstrumentCount by kOrderPositions entries.
constexpr std::array<std::uint8_t, kInstrumentCount * kOrderPositions> kOrderList{};
}  // namespace

const SongImage compiledSong{
    .moduleCounts = kNoModules,
    .moduleRecords = {},
    .connectionList = {},
    .parameterValues = {},
    .routingList = {},
    .positionLengths = kPositionLengths,
    .patternLengths = kPatternLengths,
    .eventTags = {},
    .noteNumbers = {},
    .noteVelocities = {},
    .noteLengths = {},
    .parameterChanges = {},
    .orderList = kOrderList,
    .tempo = 250.0f,
    .tempoForClock = 250.0,
};

}  // namespace nightjar
