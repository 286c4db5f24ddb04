/*
 * Tests how a LiveSession moves playback from one song version to another. Each test compiles the
 * fixture song and an edited copy, renders both in full as references, then drives a session block
 * by block and checks its blocks against the reference for the version that should be playing. The
 * cases are a whole lane swapped in after rendering ahead, row edits that land in time or arrive
 * too late, and loop passes with a version of another tempo parked to take over at the loop's
 * start.
 */
#include "tools/live/live_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/live_song_fixture.h"

namespace nightjar::live {
namespace {

// Plays blocks from..to-1 and returns the first that differs from `expected`, or -1.
std::int32_t firstDifference(LiveSession& session, const std::vector<std::int16_t>& expected, std::int32_t from,
                             std::int32_t to) {
  std::int16_t frames[kBlockSamples];
  for (std::int32_t b = from; b < to; ++b) {
    session.renderBlock(frames);
    // Expected blocks are indexed by absolute block number, so from and to must be the session's
    // real positions.
    if (!std::equal(frames, frames + kBlockSamples, &expected[static_cast<std::size_t>(b) * kBlockSamples])) return b;
  }
  return -1;
}

TEST(LiveSession, ACaughtUpLaneSwappedInPlaysTheEditedSongsRender) {
  const auto before = compiled(SongFixture(), 0);
  const auto after = compiled(edited(&SongFixture::lead, "resonance = 0.3", "resonance = 0.6"), 1);
  const std::vector<std::int16_t> expected = fullRender(*after);
  // The edit must change the render, or else the swap checks below would prove nothing.
  ASSERT_NE(fullRender(*before), expected);

  auto first = std::make_unique<Lane>(before, kAllInstruments);
  // The first lane's patch seeds go to the new lane so that its noise starts the same as before.
  const PatchSeeds seeds = first->patchSeeds();
  LiveSession session(std::move(first), kAllInstruments, std::nullopt);
  const std::int32_t swap = after->rowStartBlock(70);
  EXPECT_EQ(firstDifference(session, fullRender(*before), 0, 300), -1);

  // The new lane renders only instrument 0; the session keeps the other instruments from the first
  // lane.
  auto lane = std::make_unique<Lane>(after, InstrumentSet().set(0), &seeds);
  EXPECT_EQ(lane->instruments(), InstrumentSet().set(0)) << "the other instruments' noise starts as before";
  // The new lane renders ahead up to the swap block, and the callback never asks it to stop.
  lane->renderUntil(swap, [] { return false; });
  session.offerLane(std::move(lane));
  std::int16_t frames[kBlockSamples];
  // Blocks before the swap are still played from the old version.
  for (std::int32_t b = 300; b < swap; ++b) session.renderBlock(frames);
  EXPECT_EQ(firstDifference(session, expected, swap, kBlocks), -1);
  EXPECT_EQ(session.offerState(), OfferState::Adopted);
  EXPECT_EQ(session.playingVersion(0), 1);
}

TEST(LiveSession, RowsAheadAreSwappedInPlaceAndRowsRenderedAlreadyAreTooLate) {
  const auto before = compiled(SongFixture(), 0);
  // Position 2 plays pattern b instead of a, from row 128 on.
  const auto after =
      compiled(edited(&SongFixture::song, "[\"a\", \"b\", \"a\", \"-*40\"]", "[\"a\", \"b\", \"b\", \"-*40\"]"), 1);
  // Row 128 is where pattern b replaces a at position 2, so this is the first block that can
  // differ.
  const std::int32_t changedBlock = after->rowStartBlock(128);
  const std::vector<std::int16_t> expected = fullRender(*after);
  ASSERT_NE(fullRender(*before), expected);

  struct Case {
    const char* name;
    std::int32_t startBlock;  // rendered fast forward before playback
    std::int32_t offeredAt;
    bool late;
  };
  for (const Case& test :
       {Case{"offered ahead of the changed row", 0, changedBlock - 100, false},
        Case{"offered after the changed row was played", 0, changedBlock + 1, true},
        Case{"offered after the changed row was rendered fast forward", changedBlock + 1, changedBlock + 1, true}}) {
    SCOPED_TRACE(test.name);
    auto lane = std::make_unique<Lane>(before, kAllInstruments);
    lane->renderUntil(test.startBlock, [] { return false; });
    LiveSession session(std::move(lane), kAllInstruments, std::nullopt);
    std::int16_t frames[kBlockSamples];
    for (std::int32_t b = test.startBlock; b < test.offeredAt; ++b) session.renderBlock(frames);
    RowEdit edit{after, InstrumentSet().set(0), {}};
    // Only instrument 0's first changed block is set.
    edit.firstChangedBlock[0] = changedBlock;
    session.offerRows(edit);
    std::optional<RowEditResult> result;
    std::int32_t block = test.offeredAt;
    // Blocks are played until the session reports a result, and block ends up one past the block
    // that produced it.
    for (; !result && block < kBlocks; ++block) {
      session.renderBlock(frames);
      result = session.rowResult();
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->applied[0], !test.late);
    EXPECT_EQ(result->tooLate[0], test.late);
    if (!test.late) {
      // From there on, an edit that arrived in time plays exactly as the edited song's render.
      EXPECT_EQ(firstDifference(session, expected, block, kBlocks), -1);
    }
  }
}

TEST(LiveSession, EachLoopPassEndsWhereTheTempoOfTheVersionPlayingIt) {
  const auto before = compiled(SongFixture(), 0);
  const auto faster = compiled(edited(&SongFixture::song, "tempo = 250.0", "tempo = 300.0"), 1);
  const LoopRange loop{1, 1};
  // The faster tempo must end the loop at an earlier block, so that the two passes can be told
  // apart.
  ASSERT_LT(loop.endBlock(*faster), loop.endBlock(*before));
  auto laneAtLoopStart = [&loop](const std::shared_ptr<const SongVersion>& song) {
    auto lane = std::make_unique<Lane>(song, kAllInstruments);
    lane->renderUntil(loop.firstBlock(*song), [] { return false; });
    return lane;
  };

  LiveSession session(laneAtLoopStart(before), kAllInstruments, loop);
  // A tempo edit parks its version at the loop's start.
  session.park(laneAtLoopStart(faster));
  // The pass already running ends on the old version's timing, with no jump yet.
  EXPECT_EQ(firstDifference(session, fullRender(*before), loop.firstBlock(*before), loop.endBlock(*before)), -1);
  EXPECT_EQ(session.jumps(), 0);
  // After one jump the parked faster version plays the next pass.
  EXPECT_EQ(firstDifference(session, fullRender(*faster), loop.firstBlock(*faster), loop.endBlock(*faster)), -1);
  EXPECT_EQ(session.jumps(), 1);
  // Parking again at the end of the faster pass makes the very next block the jump.
  session.park(laneAtLoopStart(faster));
  std::int16_t frames[kBlockSamples];
  session.renderBlock(frames);
  EXPECT_EQ(session.jumps(), 2) << "the edited song's pass ends where its tempo puts the loop's end";
}

}  // namespace
}  // namespace nightjar::live
