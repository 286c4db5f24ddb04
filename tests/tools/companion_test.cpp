// nightjar-tool renders from the song source what the player renders from
// the tables it was built with.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tools/song_compiler/song_tables.h"

namespace nightjar {
namespace {

const std::string kSongFolder =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "song").string();

template <typename Element>
void expectSameBits(std::span<const Element> compiled, std::span<const Element> built, const char* table) {
  ASSERT_EQ(compiled.size(), built.size()) << table;
  EXPECT_EQ(std::memcmp(compiled.data(), built.data(), compiled.size_bytes()), 0) << table;
}

// The player renders only from these tables, so equal tables render equal files.
TEST(CompanionTool, CompilesTheSongIntoTheTablesThePlayerCarries) {
  song::Diagnostics diagnostics;
  const auto tables = song::compileSongFolder(song::DiskSourceFiles(kSongFolder), diagnostics);
  ASSERT_TRUE(tables) << (diagnostics.lines().empty() ? "" : diagnostics.lines().front());
  const SongImage compiled = tables->image();
  expectSameBits(compiled.moduleCounts, compiledSong.moduleCounts, "moduleCounts");
  expectSameBits(compiled.moduleRecords, compiledSong.moduleRecords, "moduleRecords");
  expectSameBits(compiled.connectionList, compiledSong.connectionList, "connectionList");
  expectSameBits(compiled.parameterValues, compiledSong.parameterValues, "parameterValues");
  expectSameBits(compiled.routingList, compiledSong.routingList, "routingList");
  expectSameBits(compiled.positionLengths, compiledSong.positionLengths, "positionLengths");
  expectSameBits(compiled.patternLengths, compiledSong.patternLengths, "patternLengths");
  expectSameBits(compiled.eventTags, compiledSong.eventTags, "eventTags");
  expectSameBits(compiled.noteNumbers, compiledSong.noteNumbers, "noteNumbers");
  expectSameBits(compiled.noteVelocities, compiledSong.noteVelocities, "noteVelocities");
  expectSameBits(compiled.noteLengths, compiledSong.noteLengths, "noteLengths");
  expectSameBits(compiled.parameterChanges, compiledSong.parameterChanges, "parameterChanges");
  expectSameBits(compiled.orderList, compiledSong.orderList, "orderList");
  EXPECT_EQ(std::memcmp(&compiled.tempo, &compiledSong.tempo, sizeof compiled.tempo), 0);
  EXPECT_EQ(std::memcmp(&compiled.tempoForClock, &compiledSong.tempoForClock, sizeof compiled.tempoForClock), 0);
}

}  // namespace
}  // namespace nightjar
