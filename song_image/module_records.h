// Walks the song image's module records in table order (instrument, kind,
// record), handing each one over with the connections, parameter values and
// routings it takes from the shared lists.
#pragma once

#include <cstdint>
#include <span>

#include "song_image/song_image.h"

namespace nightjar {

inline constexpr std::int32_t kModulationKind = 2;
inline constexpr std::uint8_t kNoModule = 255;  // a record that only carries parameters

struct ModuleRecord {
  std::int32_t instrument;
  std::int32_t kind;
  std::int32_t moduleIndex;
  std::int32_t moduleType;
  std::span<const std::uint8_t> connections;  // destInput, sourceModule, sourceOutput per entry
  std::span<const float> parameters;          // parameters 1 .. size
  std::span<const RoutingEntry> routings;     // kind 2 only
};

template <typename Visit>
void forEachModuleRecord(const SongImage& song, Visit visit) {
  std::size_t offset = 0, connection = 0, parameter = 0, routing = 0;
  for (std::int32_t instrument = 0; instrument < kInstrumentCount; ++instrument) {
    for (std::int32_t kind = 0; kind < kGraphKinds; ++kind) {
      const std::int32_t count = song.moduleCounts[static_cast<std::size_t>(instrument * kGraphKinds + kind)];
      for (std::int32_t r = 0; r < count; ++r) {
        const std::uint8_t* bytes = &song.moduleRecords[offset];
        offset += kind == kModulationKind ? 5 : 4;
        const std::size_t parameters = bytes[2], connections = bytes[3];
        const std::size_t routings = kind == kModulationKind ? bytes[4] : 0;
        visit(ModuleRecord{
            instrument, kind, bytes[0], bytes[1], song.connectionList.subspan(3 * connection, 3 * connections),
            song.parameterValues.subspan(parameter, parameters), song.routingList.subspan(routing, routings)});
        connection += connections;
        parameter += parameters;
        routing += routings;
      }
    }
  }
}

}  // namespace nightjar
