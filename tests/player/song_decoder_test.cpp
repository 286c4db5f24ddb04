#include "player/song_decoder.h"

#include <gtest/gtest.h>

#include "player/sequencer.h"
#include "tests/support/song_builder.h"

namespace nightjar {
namespace {

using testing::SongBuilder;

// Two instruments made of mixers only, so their voices show the notes
// through their gates without making a sound.
SongBuilder twoInstrumentSong() {
  SongBuilder song;
  for (int instrument = 0; instrument < 2; ++instrument) {
    song.addModule(instrument, 0, 32, 3, {0.0f, -6.0f});
    song.addModule(instrument, 1, 0, 4);
    song.addModule(instrument, 1, 29, 5, {1.5f}, {{0, 0, 0}});
    song.addSettings(instrument, {instrument == 0 ? 0.0f : 1.0f, 0.2f, 0.5f, 128.0f, 1.0f});
  }
  // Instrument 0: a note of two rows at row 1, then the same note again at
  // row 3 where the first ends, and a change of the output gain at row 2.
  const int melody = song.addPattern({{1, 60, 100, 2}, {3, 60, 90, 1}}, {{2, {1029010, -3.0f}}});
  const int chord = song.addPattern({{0, 48, 80, 64}, {0, 52, 80, 64}});
  song.place(0, 0, melody);
  song.place(0, 2, melody);
  song.place(1, 1, chord);
  return song;
}

std::int32_t firstBlockOfRow(std::int32_t row) { return (row * 2646 + 255) / 256; }

TEST(SongDecoder, PatchesArriveWithTheirValuesAndSettings) {
  const SongBuilder builder = twoInstrumentSong();
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  Instrument& second = synthesizer.instrument(1);
  EXPECT_EQ(second.playMode, 1);
  EXPECT_FLOAT_EQ(second.glideTime, 0.2f);
  EXPECT_EQ(second.retriggerVelocity, 128);
  EXPECT_EQ(second.velocityToLevel, 1);
  Module* output = second.instrumentGraph.outputModule();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->typeCode(), 5);
  EXPECT_TRUE(output->inputConnected(0));
  EXPECT_EQ(second.voice(31).voiceGraph.outputModule()->typeCode(), 3);
  EXPECT_EQ(synthesizer.instrument(2).instrumentGraph.outputModule(), nullptr);
}

TEST(SongDecoder, RowTablesHoldEachPlacementOfAPattern) {
  const SongBuilder builder = twoInstrumentSong();
  const SongImage song = builder.image();
  RowTables rows;
  buildRowTables(song, rows);
  for (const std::int32_t base : {0, 128}) {
    ASSERT_EQ(rows.at(0, base + 1).noteOns.entries().size(), 1u);
    EXPECT_EQ(rows.at(0, base + 1).noteOns.entries()[0].velocity, 100);
    ASSERT_EQ(rows.at(0, base + 2).parameterChanges.entries().size(), 1u);
    EXPECT_EQ(rows.at(0, base + 2).parameterChanges.entries()[0].parameterAddress, 1029010);
    EXPECT_EQ(rows.at(0, base + 3).noteOffs.entries().size(), 1u);
    EXPECT_EQ(rows.at(0, base + 3).noteOns.entries().size(), 1u);
    EXPECT_EQ(rows.at(0, base + 4).noteOffs.entries().size(), 1u);
  }
  EXPECT_TRUE(rows.at(0, 64 + 1).noteOns.entries().empty());  // pattern 0 at position 1
  ASSERT_EQ(rows.at(1, 64).noteOns.entries().size(), 2u);
  EXPECT_EQ(rows.at(1, 64).noteOns.entries()[0].note, 48);  // pattern order kept
  EXPECT_EQ(rows.at(1, 64).noteOns.entries()[1].note, 52);
  EXPECT_EQ(rows.at(1, 128).noteOffs.entries().size(), 2u);  // ends in the next position
}

TEST(SongDecoder, NotesPlayInTheBlocksTheirRowsStartIn) {
  const SongBuilder builder = twoInstrumentSong();
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  // One block at a time and nothing ahead, so that the voice's gate is that
  // of the block just handed out.
  Sequencer sequencer(synthesizer, 1, 0);
  Voice& voice = synthesizer.instrument(0).voice(0);
  std::int16_t frames[512];
  std::vector<bool> gateAfterBlock;
  for (std::int32_t block = 0; block < firstBlockOfRow(6); ++block) {
    sequencer.renderBlock(frames);
    gateAfterBlock.push_back(voice.gate);
  }
  EXPECT_FALSE(gateAfterBlock[firstBlockOfRow(1) - 1]);
  EXPECT_TRUE(gateAfterBlock[firstBlockOfRow(1)]);
  // The note-off and the note-on of row 3 arrive together: the note goes on.
  EXPECT_TRUE(gateAfterBlock[firstBlockOfRow(3)]);
  EXPECT_EQ(voice.velocity, 90);
  EXPECT_TRUE(gateAfterBlock[firstBlockOfRow(4) - 1]);
  EXPECT_FALSE(gateAfterBlock[firstBlockOfRow(4)]);
}

}  // namespace
}  // namespace nightjar
