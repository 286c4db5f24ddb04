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
  for (std::int32_t block = 0; block < kSongBlocks; ++block) {
    const std::int32_t before = sequencer.rowCounter();
    sequencer.renderBlock(frames);
    if (sequencer.rowCounter() != before) rowStartBlocks.push_back(block);
  }
  ASSERT_EQ(rowStartBlocks.size(), static_cast<std::size_t>(kSongRows));
  EXPECT_EQ(rowStartBlocks[0], 0);
  EXPECT_EQ(rowStartBlocks[1], 11);
  EXPECT_EQ(rowStartBlocks[2], 21);
  EXPECT_EQ(sequencer.rowCounter(), 2815);
  EXPECT_TRUE(sequencer.keepRunning());
  for (int block = 0; block < 11; ++block) sequencer.renderBlock(frames);
  EXPECT_EQ(sequencer.rowCounter(), 2816);
  EXPECT_FALSE(sequencer.keepRunning());
}

TEST(ConvertToPcm16, ScalesClampsAndTruncates) {
  struct Case {
    float bus;
    std::int16_t sample;
  };
  SignalBlock bus(2, 256);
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
