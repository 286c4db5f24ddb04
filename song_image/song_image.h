// The song compiled into the program: the patch tables that build the 13
// instruments and the pattern tables that play them.
#pragma once

#include <cstdint>
#include <span>

namespace nightjar {

inline constexpr int kInstrumentCount = 13;
inline constexpr int kGraphKinds = 4;
inline constexpr int kOrderPositions = 43;
inline constexpr int kSongRows = 2816;

struct RoutingEntry {
  std::int32_t targetAddress;  // a RouteTarget, engine/parameter_address.h
  float amount;
};

struct ParameterChange {
  std::int32_t parameterAddress;  // a ParameterAddress, engine/parameter_address.h
  float value;
};

struct SongImage {
  // Patch tables.
  std::span<const std::uint8_t> moduleCounts;    // kInstrumentCount x kGraphKinds
  std::span<const std::uint8_t> moduleRecords;   // 5 bytes for kind 2, 4 otherwise
  std::span<const std::uint8_t> connectionList;  // destInput, sourceModule, sourceOutput
  std::span<const float> parameterValues;
  std::span<const RoutingEntry> routingList;
  // Song tables.
  std::span<const std::uint16_t> positionLengths;  // kOrderPositions
  std::span<const std::uint32_t> patternLengths;
  std::span<const std::uint16_t> eventTags;  // below 256: note event; else parameter event
  std::span<const std::uint8_t> noteNumbers;
  std::span<const std::uint8_t> noteVelocities;
  std::span<const std::uint16_t> noteLengths;
  std::span<const ParameterChange> parameterChanges;
  std::span<const std::uint8_t> orderList;  // kInstrumentCount x kOrderPositions
  float tempo;                              // copied into each instrument
  double tempoForClock;                     // drives the row clock
};

// The song the player is built with, and its title ("" when it has none).
extern const SongImage compiledSong;
extern const char* const compiledSongTitle;

}  // namespace nightjar
