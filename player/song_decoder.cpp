/*
 * Decodes a song image in two ways. postSongPatches posts each instrument's module graph as
 * creation, connection, parameter and routing events. buildRowTables places each instrument's
 * pattern events into its rows of the row tables. All patterns' events share one tag array: a tag
 * below 256 is a note and takes the next entry of the note arrays, any other tag is a parameter
 * change and takes the next entry of the change array. Each tag also gives the rows since the
 * previous event.
 */
#include "player/song_decoder.h"

#include "engine/parameter_address.h"
#include "song_image/module_records.h"

namespace nightjar {

void postSongPatches(const SongImage& song, std::span<Instrument* const> instruments) {
  // Every creation is posted in this first pass over the records, so a connection in the second
  // pass may name a module whose record comes later.
  forEachModuleRecord(song, [&](const ModuleRecord& record) {
    if (record.moduleType == kNoModule) return;
    instruments[record.instrument]->postPatchCommand({.kind = record.kind,
                                                      .command = CreateModule,
                                                      .moduleType = record.moduleType,
                                                      .moduleIndex = record.moduleIndex});
  });

  forEachModuleRecord(song, [&](const ModuleRecord& record) {
    Instrument& target = *instruments[record.instrument];
    // Connections are packed three bytes each: destination input, source module, source output.
    for (std::size_t c = 0; c < record.connections.size(); c += 3) {
      const std::uint8_t* entry = &record.connections[c];
      target.postPatchCommand({.kind = record.kind,
                               .command = Connect,
                               .moduleIndex = entry[1],
                               .sourceOutput = entry[2],
                               .destModule = record.moduleIndex,
                               .destInput = entry[0]});
    }
    for (std::size_t j = 0; j < record.parameters.size(); ++j) {
      // Parameter numbers in an address start at 1.
      const auto number = static_cast<std::int32_t>(j + 1);
      target.postSetParameter(ParameterAddress{record.kind, record.moduleIndex, number}.encoded(),
                              record.parameters[j]);
    }
    for (const RoutingEntry& entry : record.routings) {
      target.postModRouting({.op = AddRoute,
                             .targetAddress = entry.targetAddress,
                             .sourceAddress = RouteSource{record.moduleIndex}.encoded(),
                             .amount = entry.amount});
    }
  });
}

void buildRowTables(const SongImage& song, RowTables& tables) {
  // Where each pattern's events start in the tag, note and parameter tables.
  struct PatternStart {
    std::size_t tag, note, change;
  };
  // Each pattern's starting offsets are the running counts of tags, notes and changes in all the
  // patterns before it.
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
      // Rows count from the start of this order position. For example, from base 16 the tags 0, 3
      // and 258 put a note on row 16, a note on row 19 and a change on row 21.
      std::int32_t row = base;
      for (std::uint32_t e = 0; e < song.patternLengths[pattern]; ++e) {
        const std::uint16_t tag = song.eventTags[cursor.tag++];
        if (tag < 256) {
          row += tag;
          const std::size_t n = cursor.note++;
          const auto note = static_cast<std::int8_t>(song.noteNumbers[n]);
          // If a note's on row or off row falls past the song's last row, that entry is dropped;
          // the other entry is still added.
          const std::int32_t offRow = row + song.noteLengths[n];
          if (row < kSongRows)
            tables.at(instrument, row).noteOns.add({note, static_cast<std::int8_t>(song.noteVelocities[n])});
          if (offRow < kSongRows) tables.at(instrument, offRow).noteOffs.add(note);
        } else {
          row += tag - 256;
          const ParameterChange& change = song.parameterChanges[cursor.change++];
          if (row < kSongRows) tables.at(instrument, row).parameterChanges.add(change);
        }
      }
      // Position lengths are the same for every instrument, so each instrument's position p starts
      // on the same row.
      base += song.positionLengths[static_cast<std::size_t>(position)];
    }
  }
}

}  // namespace nightjar
