#include "tools/live/studio_core.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/live_song_fixture.h"

namespace nightjar::live {
namespace {

bool sameBlocks(const std::vector<std::int16_t>& played, const std::vector<std::int16_t>& expected, std::int32_t from,
                std::int32_t to) {
  const auto at = [](std::int32_t block) { return static_cast<std::ptrdiff_t>(block) * kBlockSamples; };
  return std::equal(played.begin() + at(from), played.begin() + at(to), expected.begin() + at(from));
}

// One thread plays and does the studio's work in turn, as the page's worker
// does: every edit is heard from the block it is reported at, the song as it
// was before that block and the edited song's render from there on.
TEST(StudioCore, DrivenBetweenBlocksPlaysEachEditFromTheBlockItReports) {
  const auto before = compiled(SongFixture(), 0);
  // Position 2 plays pattern b instead of a, from row 128 on.
  const SongFixture rowsEdit =
      edited(&SongFixture::song, "[\"a\", \"b\", \"a\", \"-*40\"]", "[\"a\", \"b\", \"b\", \"-*40\"]");
  const SongFixture patchEdit = edited(&SongFixture::lead, "resonance = 0.3", "resonance = 0.6");
  const std::int32_t changedRowBlock = compiled(rowsEdit, 1)->rowStartBlock(128);
  const struct {
    const char* what;
    const SongFixture* fixture;
    std::int32_t editedAt;
    std::optional<std::int32_t> heardAt;  // when it must be exactly there
  } cases[] = {
      {"rows ahead, swapped in place", &rowsEdit, changedRowBlock - 100, changedRowBlock},
      {"rows played already, caught up", &rowsEdit, changedRowBlock + 10, std::nullopt},
      {"a patch, caught up", &patchEdit, 300, std::nullopt},
  };
  const std::vector<std::int16_t> original = fullRender(*before);
  for (const auto& edit : cases) {
    SCOPED_TRACE(edit.what);
    const auto after = compiled(*edit.fixture, 1);
    const std::vector<std::int16_t> expected = fullRender(*after);
    auto lane = std::make_unique<Lane>(before, kAllInstruments);
    const PatchSeeds seeds = lane->patchSeeds();
    LiveSession session(std::move(lane), kAllInstruments, std::nullopt);
    StudioCore core(session, before, seeds, [] { return std::int64_t{0}; });

    std::vector<std::int16_t> played(static_cast<std::size_t>(kBlocks) * kBlockSamples);
    std::vector<HeardEdit> heard;
    for (std::int32_t b = 0; b < kBlocks; ++b) {
      if (b == edit.editedAt) core.edit(after, 0);
      while (core.step() == StudioStep::Working) {
      }
      for (const HeardEdit& h : core.takeHeard()) heard.push_back(h);
      session.renderBlock(&played[static_cast<std::size_t>(b) * kBlockSamples]);
    }
    core.finish();

    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].instruments, InstrumentSet().set(0));
    if (edit.heardAt) {
      EXPECT_EQ(heard[0].block, *edit.heardAt);
    }
    EXPECT_GT(heard[0].block, edit.editedAt);
    EXPECT_TRUE(sameBlocks(played, original, 0, heard[0].block));
    EXPECT_TRUE(sameBlocks(played, expected, heard[0].block, kBlocks));
  }
}

// Each pass of a loop sounds as the render does at its positions; after the
// lane parked at the start, lanes that have played a pass return to their
// saved start instead of rendering the song up to the loop again.
TEST(StudioCore, LoopPassesAfterTheFirstTwoReturnLanesToTheirSavedStart) {
  const auto song = compiled(SongFixture(), 0);
  const LoopRange loop{1, 1};
  const std::int32_t firstBlock = loop.firstBlock(*song);
  const std::int32_t passBlocks = loop.endBlock(*song) - firstBlock;
  const std::vector<std::int16_t> render = fullRender(*song);
  auto lane = std::make_unique<Lane>(song, kAllInstruments);
  const PatchSeeds seeds = lane->patchSeeds();
  lane->renderUntil(firstBlock, [] { return false; });
  LiveSession session(std::move(lane), kAllInstruments, loop);
  StudioCore core(session, song, seeds, [] { return std::int64_t{0}; });

  constexpr std::int32_t kPasses = 5;
  std::vector<std::int16_t> pass(static_cast<std::size_t>(passBlocks) * kBlockSamples);
  std::int32_t lanesBuilt = 0;
  const auto studioWork = [&] {
    do {
      if (core.laneBuiltNext() == LaneBuild::Parked) ++lanesBuilt;
    } while (core.step() == StudioStep::Working);
  };
  for (std::int32_t p = 0; p < kPasses; ++p) {
    for (std::int32_t b = 0; b < passBlocks; ++b) {
      studioWork();
      session.renderBlock(&pass[static_cast<std::size_t>(b) * kBlockSamples]);
    }
    EXPECT_TRUE(
        std::equal(pass.begin(), pass.end(), render.begin() + static_cast<std::ptrdiff_t>(firstBlock) * kBlockSamples))
        << "pass " << p;
  }
  core.finish();
  EXPECT_EQ(session.jumps(), kPasses - 1);
  EXPECT_EQ(session.missedJumps(), 0);
  EXPECT_EQ(lanesBuilt, 1) << "only the lane parked while the first pass plays";
}

}  // namespace
}  // namespace nightjar::live
