/*
 * Checks the sequencer's timing and the conversion of a float bus to 16-bit PCM. Rows start on
 * block boundaries, the song's length in blocks follows its tempo, and convertToPcm16 scales,
 * clamps and interleaves the two channels.
 */
#include "player/sequencer.h"

#include <gtest/gtest.h>

#include "tests/support/song_builder.h"

namespace nightjar {
namespace {

TEST(Sequencer, RowsStartAtTheFirstBlockBoundaryAtOrAfterTheirSample) {
  const testing::SongBuilder builder;
  const SongImage song = builder.image();
  Synthesizer synthesizer(song);
  Sequencer sequencer(synthesizer);
  std::int16_t frames[512];
  std::vector<std::int32_t> rowStartBlocks;
  for (std::int32_t block = 0; block < sequencer.songBlocks(); ++block) {
    const std::int32_t before = sequencer.rowCounter();
    sequencer.renderBlock(frames);
    if (sequencer.rowCounter() != before) rowStartBlocks.push_back(block);
  }
  ASSERT_EQ(rowStartBlocks.size(), static_cast<std::size_t>(kSongRows));
  EXPECT_EQ(rowStartBlocks[0], 0);
  // Rows are 2646 frames apart and blocks are 256 frames, so row 1 at frame 2646 falls inside
  // block 10 and starts with block 11 (frame 2816); row 2 at frame 5292 starts with block 21.
  EXPECT_EQ(rowStartBlocks[1], 11);
  EXPECT_EQ(rowStartBlocks[2], 21);
  EXPECT_EQ(sequencer.rowCounter(), 2815);
  EXPECT_TRUE(sequencer.keepRunning());
  for (int block = 0; block < 11; ++block) sequencer.renderBlock(frames);
  EXPECT_EQ(sequencer.rowCounter(), 2816);
  EXPECT_FALSE(sequencer.keepRunning());
}

// The song lasts as long as its rows at its own tempo, whether or not they
// end on a block boundary: its last block is the one before row 2816 starts.
TEST(Sequencer, TheSongsBlocksFollowItsTempo) {
  struct Case {
    double tempo;
    std::int32_t blocks;
  };
  const testing::SongBuilder builder;
  // At 250 the 2816 rows of 2646 frames are exactly 29106 blocks; at 120 a row is 5512.5 frames,
  // so 2816 rows come to 60637.5 blocks, rounded up to 60638.
  for (const Case c : {Case{250.0, 29106}, Case{120.0, 60638}, Case{2500.0, 2911}}) {
    SongImage song = builder.image();
    song.tempoForClock = c.tempo;
    Synthesizer synthesizer(song, 1);
    Sequencer sequencer(synthesizer, 1, 0);
    ASSERT_EQ(sequencer.songBlocks(), c.blocks) << c.tempo;
    std::int16_t frames[kBlockSamples];
    for (std::int32_t block = 0; block < c.blocks; ++block) sequencer.renderBlock(frames);
    EXPECT_EQ(sequencer.rowCounter(), kSongRows - 1) << c.tempo;
    sequencer.renderBlock(frames);
    EXPECT_EQ(sequencer.rowCounter(), kSongRows) << c.tempo;
  }
}

TEST(ConvertToPcm16, ScalesClampsAndTruncates) {
  struct Case {
    float bus;
    std::int16_t sample;
  };
  SignalBlock bus(2, 256);
  // 7.0 lies beyond full scale and clamps, and the negative side clamps to -32767, not -32768; the
  // right channel carries the negated value, so swapped channels fail.
  const Case cases[] = {{7.0f, 32767}, {-7.0f, -32767}, {1.0f, 4978}, {-1.0f, -4978}, {0.0f, 0}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    bus.channel(0)[i] = cases[i].bus;
    bus.channel(1)[i] = -cases[i].bus;
  }
  std::int16_t frames[512];
  convertToPcm16(bus, frames);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(frames[2 * i], cases[i].sample) << cases[i].bus;
    EXPECT_EQ(frames[2 * i + 1], -cases[i].sample) << cases[i].bus;
  }
}

}  // namespace
}  // namespace nightjar
