// The instruments render on several threads with the same bits as on one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/fast_forward.h"
#include "player/sequencer.h"
#include "tests/support/song_builder.h"

namespace nightjar {
namespace {

using testing::SongBuilder;

// All 13 instruments sound at once: oscillators from both banks through a
// filter, then a reverb or an echo, so that every kind of state that lives
// across blocks is in play.
SongBuilder busySong() {
  SongBuilder song;
  for (int instrument = 0; instrument < kInstrumentCount; ++instrument) {
    const float noteBank = instrument % 3 == 0 ? 1.0f : 0.0f;
    const float unison = static_cast<float>(instrument % 5);
    song.addModule(instrument, 0, 1, 16, {0, 0, unison, 3, 1, noteBank, 1, 0, 1.5f, 1, 1, 0, 0, 0, 0, 0, 1});
    song.addModule(instrument, 0, 4, 1, {instrument % 2 == 0 ? 2.0f : 9.0f, 90, 0.5f, 1, 4}, {{0, 1, 0}});
    song.addModule(instrument, 0, 32, 3, {0, -6}, {{1, 4, 0}});
    song.addModule(instrument, 1, 0, 4);
    if (instrument % 2 == 0) {
      song.addModule(instrument, 1, 10, 12, {0, 0, 40, -20, -60, 0.2f, 0.015f, 0, 0, -3, -10}, {{0, 0, 0}});
    } else {
      song.addModule(instrument, 1, 10, 10, {5, 0, -6, 0, -6, 2, 1, 40, 2, 100}, {{0, 0, 0}});
    }
    song.addModule(instrument, 1, 29, 5, {0}, {{0, 10, 0}});
    song.addSettings(instrument, {0, 0.2f, 0.5f, 128, 1});
    const auto root = static_cast<std::uint8_t>(40 + 3 * instrument);
    const int pattern = song.addPattern({{0, root, 100, 8},
                                         {0, static_cast<std::uint8_t>(root + 7), 90, 6},
                                         {4, static_cast<std::uint8_t>(root + 12), 110, 3}});
    song.place(instrument, 0, pattern);
  }
  return song;
}

struct Rendering {
  std::int32_t threads;
  std::int32_t batchBlocks;
  std::int32_t batchesAhead;
};

std::vector<std::int16_t> render(const SongImage& song, Rendering how, std::int32_t blocks) {
  Synthesizer synthesizer(song, how.threads);
  Sequencer sequencer(synthesizer, how.batchBlocks, how.batchesAhead);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(blocks) * 2 * kBlockFrames);
  for (std::int32_t b = 0; b < blocks; ++b) sequencer.renderBlock(samples.data() + b * 2 * kBlockFrames);
  return samples;
}

// A block at a time on one thread is the reference; batches of blocks,
// batches rendered ahead and threads must not change a bit.
TEST(ParallelRendering, AnyThreadCountAndBatchGiveTheBitsOfOneBlockAtATime) {
  const SongBuilder builder = busySong();
  const SongImage song = builder.image();
  // Past the notes' ends, into the effects' tails.
  constexpr std::int32_t kBlocks = 160;
  const std::vector<std::int16_t> alone = render(song, {1, 1, 0}, kBlocks);
  ASSERT_GT(std::count_if(alone.begin(), alone.end(), [](std::int16_t s) { return s > 1000 || s < -1000; }), 1000);
  for (const Rendering how : {Rendering{1, 3, 0},
                              {1, kBatchBlocks, kBatchesAhead},
                              {2, kBatchBlocks, 0},
                              {2, kBatchBlocks, kBatchesAhead},
                              {3, 5, 1},
                              {8, kBatchBlocks, kBatchesAhead}}) {
    SCOPED_TRACE(std::to_string(how.threads) + " threads, batches of " + std::to_string(how.batchBlocks) + ", " +
                 std::to_string(how.batchesAhead) + " ahead");
    EXPECT_TRUE(render(song, how, kBlocks) == alone);
  }
}

// Blocks nobody hears are rendered fast forward, in long stretches per
// instrument; playback from there on must not tell.
TEST(ParallelRendering, PlayingOnFromAFastForwardGivesTheBitsOfPlayingThroughout) {
  const SongBuilder builder = busySong();
  const SongImage song = builder.image();
  constexpr std::int32_t kBlocks = 160;
  const std::vector<std::int16_t> alone = render(song, {1, 1, 0}, kBlocks);
  struct Case {
    std::int32_t threads;
    std::vector<std::int32_t> steps;  // the blocks fast forward goes to, one after the other
  };
  for (const Case& fastForward :
       {Case{1, {1}}, Case{2, {37}}, Case{2, {0, 20, 21, 100}}, Case{3, {133}}, Case{8, {64}}}) {
    const std::int32_t first = fastForward.steps.back();
    SCOPED_TRACE(std::to_string(fastForward.threads) + " threads, playing from block " + std::to_string(first));
    Synthesizer synthesizer(song, fastForward.threads);
    FastForward unheard(synthesizer, kAllInstruments);
    for (const std::int32_t block : fastForward.steps) unheard.renderUntil(block);
    ASSERT_EQ(unheard.blocks(), first);
    Sequencer sequencer(synthesizer, kBatchBlocks, kBatchesAhead, kAllInstruments, first);
    EXPECT_EQ(sequencer.blocksHandedOut(), first);
    std::vector<std::int16_t> played(static_cast<std::size_t>(kBlocks - first) * 2 * kBlockFrames);
    for (std::int32_t b = first; b < kBlocks; ++b)
      sequencer.renderBlock(played.data() + (b - first) * 2 * kBlockFrames);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), alone.begin() + first * 2 * kBlockFrames));
    EXPECT_EQ(sequencer.blocksHandedOut(), kBlocks);
  }
}

}  // namespace
}  // namespace nightjar
