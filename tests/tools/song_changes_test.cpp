/*
 * Compiles the default fixture and, for each single text edit, an edited copy, then passes both
 * images and row tables to `findSongChanges`. Each case states whether the clock changed, whether
 * the lead's patch changed, the lead's first changed row and whether spare-3 was touched. The test
 * then checks how `rebuilt` and `rowsOnly` sort the lead: a clock or patch change means a rebuild,
 * and a changed row alone means a row swap.
 */
#include "tools/live/song_changes.h"

#include <gtest/gtest.h>

#include "tests/tools/song_source_fixture.h"
#include "tools/live/song_version.h"

namespace nightjar::live {
namespace {

using song::SongFixture;

// A missing search text is recorded as a test failure and the text comes back unchanged. This
// keeps `std::string::replace` from getting an `npos` position, which would throw.
std::string replaced(std::string text, const std::string& old, const std::string& now) {
  const std::size_t at = text.find(old);
  EXPECT_NE(at, std::string::npos) << old;
  return at == std::string::npos ? text : text.replace(at, old.size(), now);
}

// The version is numbered 0, and a compile failure reports the first error.
SongVersion compiled(const SongFixture& fixture) {
  song::CompileOutcome outcome = song::compileFixture(fixture.files());
  EXPECT_TRUE(outcome.tables.has_value()) << (outcome.errors.empty() ? "" : outcome.errors.front());
  return SongVersion(std::move(*outcome.tables), 0);
}

TEST(SongChanges, FindsTheInstrumentsAnEditTouches) {
  struct Edit {
    const char* what;
    std::string SongFixture::*file;
    std::string old, now;
    bool clock;
    bool leadPatch;
    std::int32_t leadFirstRow;  // -1: the lead's rows stay
    bool spareTouched;          // spare-3, instrument 3
  };
  // Pattern a plays at positions 0 and 2, b at 1; positions are 64 rows, b 32 of them.
  const Edit edits[] = {
      {"a comment", &SongFixture::patterns, "# ends in the next position", "# rings on", false, false, -1, false},
      {"a note of b's only pattern", &SongFixture::patterns, "3 settings glide-time = 0.2 s",
       "4 settings glide-time = 0.2 s", false, false, 64 + 3, false},
      {"a velocity in a", &SongFixture::patterns, "5 E4 90 70", "5 E4 91 70", false, false, 5, false},
      {"a note length that ends later", &SongFixture::patterns, "0 C4 100 2", "0 C4 100 3", false, false, 2, false},
      {"the order's last entry", &SongFixture::song, "[\"a\", \"b\", \"a\", \"-*40\"]",
       "[\"a\", \"b\", \"b\", \"-*40\"]", false, false, 128, false},
      {"a filter's cutoff", &SongFixture::lead, "cutoff = \"C5\"", "cutoff = \"D5\"", false, true, -1, false},
      {"a routing's amount", &SongFixture::lead, "\"voice 32 gain-2\" = -12", "\"voice 32 gain-2\" = -11", false, true,
       -1, false},
      {"the tempo", &SongFixture::song, "tempo = 250.0", "tempo = 240.0", true, true, 0, true},
      {"another instrument's order", &SongFixture::song,
       "name = \"spare-3\"\npatch = \"silent.toml\"\norder = [\"-*43\"]",
       "name = \"spare-3\"\npatch = \"silent.toml\"\norder = [\"-*42\", \"b\"]", false, false, -1, true},
  };
  const SongFixture original;
  // The original is compiled once, and each edit starts from a fresh default fixture, so edits
  // never accumulate.
  const SongVersion before = compiled(original);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    SongFixture fixture;
    // The pointer to member picks which source file the edit applies to.
    fixture.*edit.file = replaced(fixture.*edit.file, edit.old, edit.now);
    const SongVersion after = compiled(fixture);
    const SongChanges changes = findSongChanges(before.image(), before.rows(), after.image(), after.rows());
    EXPECT_EQ(changes.clock, edit.clock);
    EXPECT_EQ(changes.instruments[0].patch, edit.leadPatch);
    // When the clock changes, the lead's first changed row is not checked.
    if (!edit.clock) {
      EXPECT_EQ(changes.instruments[0].firstChangedRow, edit.leadFirstRow);
    }
    EXPECT_EQ(changes.touched()[3], edit.spareTouched);
    InstrumentSet others = changes.touched();
    others.reset(0);
    others.reset(3);
    // Apart from the lead and spare-3, instruments count as touched exactly when the tempo
    // changed.
    EXPECT_EQ(others.any(), edit.clock) << others;
    // Rows alone can be swapped; a patch or the clock needs a new render.
    EXPECT_EQ(changes.rebuilt()[0], edit.clock || edit.leadPatch);
    // A comment edit gives -1, so the lead is neither rebuilt nor row-only. The row values are
    // position × 64 + row, so b's row 3 at position 1 gives 67.
    EXPECT_EQ(changes.rowsOnly()[0], !edit.clock && !edit.leadPatch && edit.leadFirstRow >= 0);
  }
}

}  // namespace
}  // namespace nightjar::live
