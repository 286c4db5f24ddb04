#include "player/song_decoder.h"

namespace nightjar {

namespace {

constexpr std::int32_t kModulationKind = 2;
constexpr std::uint8_t kNoModule = 255;

struct ModuleRecord {
  std::int32_t moduleIndex;
  std::int32_t moduleType;
  std::int32_t parameterCount;
  std::int32_t connectionCount;
  std::int32_t routingCount;
};

// Walks the module records in table order: instrument, kind, record.
template <typename Visit>
void forEachRecord(const SongImage& song, Visit visit) {
  std::size_t offset = 0;
  for (std::int32_t instrument = 0; instrument < kInstrumentCount; ++instrument) {
    for (std::int32_t kind = 0; kind < kGraphKinds; ++kind) {
      const std::int32_t count = song.moduleCounts[static_cast<std::size_t>(instrument * kGraphKinds + kind)];
      const std::size_t recordBytes = kind == kModulationKind ? 5 : 4;
      for (std::int32_t r = 0; r < count; ++r) {
        const std::uint8_t* bytes = &song.moduleRecords[offset];
        visit(instrument, kind,
              ModuleRecord{bytes[0], bytes[1], bytes[2], bytes[3], kind == kModulationKind ? bytes[4] : 0});
        offset += recordBytes;
      }
    }
  }
}

}  // namespace

void postSongPatches(const SongImage& song, std::span<Instrument* const> instruments) {
  forEachRecord(song, [&](std::int32_t instrument, std::int32_t kind, const ModuleRecord& record) {
    if (record.moduleType == kNoModule) return;
    instruments[instrument]->postPatchCommand(
        {.kind = kind, .command = CreateModule, .moduleType = record.moduleType, .moduleIndex = record.moduleIndex});
  });

  std::size_t connection = 0, parameter = 0, routing = 0;
  forEachRecord(song, [&](std::int32_t instrument, std::int32_t kind, const ModuleRecord& record) {
    Instrument& target = *instruments[instrument];
    for (std::int32_t c = 0; c < record.connectionCount; ++c, ++connection) {
      const std::uint8_t* entry = &song.connectionList[3 * connection];
      target.postPatchCommand({.kind = kind,
                               .command = Connect,
                               .moduleIndex = entry[1],
                               .sourceOutput = entry[2],
                               .destModule = record.moduleIndex,
                               .destInput = entry[0]});
    }
    for (std::int32_t j = 1; j <= record.parameterCount; ++j, ++parameter)
      target.postSetParameter(kind * 1000000 + record.moduleIndex * 1000 + j * 10, song.parameterValues[parameter]);
    if (kind != kModulationKind) return;
    for (std::int32_t r = 0; r < record.routingCount; ++r, ++routing) {
      const RoutingEntry& entry = song.routingList[routing];
      target.postModRouting({.op = AddRoute,
                             .targetAddress = entry.targetAddress,
                             .sourceAddress = 2000000 + record.moduleIndex * 1000,
                             .amount = entry.amount});
    }
  });
}

void buildRowTables(const SongImage& song, RowTables& tables) {
  // Where each pattern's events start in the tag, note and parameter tables.
  struct PatternStart {
    std::size_t tag, note, change;
  };
  std::vector<PatternStart> starts;
  PatternStart next{0, 0, 0};
  for (const std::uint32_t length : song.patternLengths) {
    starts.push_back(next);
    for (std::uint32_t e = 0; e < length; ++e) {
      if (song.eventTags[next.tag + e] < 256) {
        ++next.note;
      } else {
        ++next.change;
      }
    }
    next.tag += length;
  }

  for (std::int32_t instrument = 0; instrument < kInstrumentCount; ++instrument) {
    std::int32_t base = 0;
    for (std::int32_t position = 0; position < kOrderPositions; ++position) {
      const std::size_t pattern = song.orderList[static_cast<std::size_t>(instrument * kOrderPositions + position)];
      PatternStart cursor = starts[pattern];
      std::int32_t row = base;
      for (std::uint32_t e = 0; e < song.patternLengths[pattern]; ++e) {
        const std::uint16_t tag = song.eventTags[cursor.tag++];
        if (tag < 256) {
          row += tag;
          const std::size_t n = cursor.note++;
          const auto note = static_cast<std::int8_t>(song.noteNumbers[n]);
          const std::int32_t offRow = row + song.noteLengths[n];
          if (row < kSongRows) tables.at(instrument, row).noteOns.add({note, static_cast<std::int8_t>(song.noteVelocities[n])});
          if (offRow < kSongRows) tables.at(instrument, offRow).noteOffs.add(note);
        } else {
          row += tag - 256;
          const ParameterChange& change = song.parameterChanges[cursor.change++];
          if (row < kSongRows) tables.at(instrument, row).parameterChanges.add(change);
        }
      }
      base += song.positionLengths[static_cast<std::size_t>(position)];
    }
  }
}

}  // namespace nightjar
