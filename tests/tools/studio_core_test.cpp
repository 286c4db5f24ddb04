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

// A loop played from its start, with the studio working between its blocks
// as the page's worker does, counting the parked lanes it builds.
class LoopPlay {
 public:
  LoopPlay(const std::shared_ptr<const SongVersion>& song, const LoopRange& loop, LoopLanes loopLanes)
      : LoopPlay(song, loop, loopLanes, laneAtLoopStart(song, loop)) {}

  void playBlock(std::int16_t* frames) {
    do {
      if (core.laneBuiltNext() == LaneBuild::Parked) ++parkedLanesBuilt;
    } while (core.step() == StudioStep::Working);
    session.renderBlock(frames);
  }

  PatchSeeds seeds;
  LiveSession session;
  StudioCore core;
  std::int32_t parkedLanesBuilt = 0;

 private:
  static std::unique_ptr<Lane> laneAtLoopStart(const std::shared_ptr<const SongVersion>& song, const LoopRange& loop) {
    auto lane = std::make_unique<Lane>(song, kAllInstruments);
    lane->renderUntil(loop.firstBlock(*song), [] { return false; });
    return lane;
  }
  LoopPlay(const std::shared_ptr<const SongVersion>& song, const LoopRange& loop, LoopLanes loopLanes,
           std::unique_ptr<Lane> lane)
      : seeds(lane->patchSeeds()),
        session(std::move(lane), kAllInstruments, loop),
        core(
            session, song, seeds, [] { return std::int64_t{0}; }, loopLanes) {}
};

// Each pass of a loop sounds as the render does at its positions, and no
// lane renders the song up to the loop more often than it must: a play side
// of its own jumps to a parked lane, and the lanes that have played a pass
// return to their saved start for another; a caller that plays between the
// steps returns the one lane it plays at each pass's end.
TEST(StudioCore, EachLoopPassPlaysTheRenderFromLanesReturnedToTheLoopsStart) {
  const auto song = compiled(SongFixture(), 0);
  const LoopRange loop{1, 1};
  const std::int32_t firstBlock = loop.firstBlock(*song);
  const std::int32_t passBlocks = loop.endBlock(*song) - firstBlock;
  const std::vector<std::int16_t> render = fullRender(*song);
  const auto renderedPass = render.begin() + static_cast<std::ptrdiff_t>(firstBlock) * kBlockSamples;
  const struct {
    LoopLanes loopLanes;
    std::int32_t lanesBuilt;
  } cases[] = {{LoopLanes::Parked, 1}, {LoopLanes::ReturnedInPlace, 0}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.loopLanes == LoopLanes::Parked ? "parked" : "returned in place");
    LoopPlay play(song, loop, test.loopLanes);
    constexpr std::int32_t kPasses = 5;
    std::vector<std::int16_t> pass(static_cast<std::size_t>(passBlocks) * kBlockSamples);
    for (std::int32_t p = 0; p < kPasses; ++p) {
      for (std::int32_t b = 0; b < passBlocks; ++b) play.playBlock(&pass[static_cast<std::size_t>(b) * kBlockSamples]);
      EXPECT_TRUE(std::equal(pass.begin(), pass.end(), renderedPass)) << "pass " << p;
    }
    play.core.finish();
    EXPECT_EQ(play.session.jumps(), kPasses - 1);
    EXPECT_EQ(play.session.missedJumps(), 0);
    EXPECT_EQ(play.parkedLanesBuilt, test.lanesBuilt);
  }
}

// A loop is edited where it has played already: rows of its own position,
// so its start stays as it was. No lane renders the song up to the loop
// again: the parked lane returns to its saved start with the new rows, and
// one lane played in place takes them with the next pass. Every block played
// is the original render's before the reported block and the edited one's
// from there on.
TEST(StudioCore, RowsEditedInsideALoopComeFromTheSavedStart) {
  const auto before = compiled(SongFixture(), 0);
  const auto after = compiled(
      edited(&SongFixture::patterns, "3 settings glide-time = 0.2 s\n", "3 settings glide-time = 0.2 s\n10 G4 100 4\n"),
      1);
  const LoopRange loop{1, 1};
  const std::int32_t firstBlock = loop.firstBlock(*before);
  const std::int32_t passBlocks = loop.endBlock(*before) - firstBlock;
  const std::int32_t editedAt = after->rowStartBlock(after->firstRowOf(1) + 20) - firstBlock;
  const std::vector<std::int16_t> original = fullRender(*before);
  const std::vector<std::int16_t> expected = fullRender(*after);
  ASSERT_NE(original, expected);
  const auto samplesAt = [](const std::vector<std::int16_t>& render, std::int32_t block) {
    return render.begin() + static_cast<std::ptrdiff_t>(block) * kBlockSamples;
  };
  const struct {
    LoopLanes loopLanes;
    std::int32_t parkedLanesBuilt;
  } cases[] = {{LoopLanes::Parked, 1}, {LoopLanes::ReturnedInPlace, 0}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.loopLanes == LoopLanes::Parked ? "parked" : "returned in place");
    LoopPlay play(before, loop, test.loopLanes);
    std::vector<HeardEdit> heard;
    std::optional<std::int32_t> heardInPass;
    std::int16_t frames[kBlockSamples];
    for (std::int32_t p = 0; p < 4; ++p) {
      for (std::int32_t b = 0; b < passBlocks; ++b) {
        if (p == 1 && b == editedAt) play.core.edit(after, 0);
        play.playBlock(frames);
        for (const HeardEdit& h : play.core.takeHeard()) {
          heard.push_back(h);
          heardInPass = p;
        }
        const std::int32_t block = firstBlock + b;
        const bool edited = heardInPass && (*heardInPass < p || block >= heard.back().block);
        ASSERT_TRUE(std::equal(frames, frames + kBlockSamples, samplesAt(edited ? expected : original, block)))
            << "pass " << p << " block " << block;
      }
    }
    play.core.finish();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].instruments, InstrumentSet().set(0));
    EXPECT_EQ(play.parkedLanesBuilt, test.parkedLanesBuilt);
    EXPECT_EQ(play.session.missedJumps(), 0);
  }
}

}  // namespace
}  // namespace nightjar::live
