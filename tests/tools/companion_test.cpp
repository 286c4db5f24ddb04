// nightjar-tool renders from the song source what the player renders from
// the tables it was built with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "player/wave_file.h"
#include "tests/tools/song_source_fixture.h"
#include "tools/companion/song_figures.h"
#include "tools/companion/song_rendering.h"
#include "tools/song_compiler/song_tables.h"

namespace nightjar {
namespace {

// Going three levels up from this file's folder reaches the repository root, which holds the song
// folder.
const std::string kSongFolder =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "song").string();

// The comparison is by raw bytes, so float tables must match bit for bit, not just compare equal.
template <typename Element>
void expectSameBits(std::span<const Element> compiled, std::span<const Element> built, const char* table) {
  // A difference also shows a song source changed since the build.
  ASSERT_EQ(compiled.size(), built.size()) << table;
  // The size is asserted first, so memcmp never reads past the end of the shorter table.
  EXPECT_EQ(std::memcmp(compiled.data(), built.data(), compiled.size_bytes()), 0) << table;
}

// The player renders only from these tables, so equal tables render equal files.
TEST(CompanionTool, CompilesTheSongIntoTheTablesThePlayerCarries) {
  song::Diagnostics diagnostics;
  const auto tables = song::compileSongFolder(song::DiskSourceFiles(kSongFolder), diagnostics);
  // When compiling fails, the first diagnostic line is shown as the reason.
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
  // The tempo fields are compared by bytes for the same reason as the tables.
  EXPECT_EQ(std::memcmp(&compiled.tempo, &compiledSong.tempo, sizeof compiled.tempo), 0);
  EXPECT_EQ(std::memcmp(&compiled.tempoForClock, &compiledSong.tempoForClock, sizeof compiled.tempoForClock), 0);
}

std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& image) {
  // Everything after the header is 16-bit samples; an odd trailing byte is dropped by the integer
  // division.
  std::vector<std::int16_t> samples((image.size() - kWaveHeaderBytes) / 2);
  std::memcpy(samples.data(), image.data() + kWaveHeaderBytes, samples.size() * 2);
  return samples;
}

// Level of one frequency in every second sample from `first` (one channel
// of interleaved stereo), by correlation with a sine and a cosine.
double levelAt(const std::vector<double>& samples, std::size_t first, double hertz) {
  double sine = 0.0, cosine = 0.0;
  for (std::size_t j = first, n = 0; j < samples.size(); j += 2, ++n) {
    // n counts frames, since j steps over one channel of interleaved stereo at 44100 frames a
    // second.
    const double phase = 2.0 * 3.14159265358979 * hertz * static_cast<double>(n) / 44100.0;
    sine += samples[j] * std::sin(phase);
    cosine += samples[j] * std::cos(phase);
  }
  // The length of the sine and cosine sums gives the level whatever the signal's phase.
  return std::sqrt(sine * sine + cosine * cosine);
}

// The pad's note bank plays its right channel half a period behind the
// left, which cancels every odd harmonic in a mono sum; the song's pad folds
// the left channel across so that its chords, roots included, survive.
TEST(CompanionTool, TheSongsPadKeepsItsChordWhenSummedToMono) {
  std::vector<companion::AuditionNote> notes;
  // Each note is name, velocity, start row and length in rows: an A minor chord with A2, at 110
  // Hz, as its root.
  ASSERT_EQ(companion::parseAuditionNotes({"A2,116,0,32", "A3,116,0,32", "C4,116,0,32", "E4,116,0,32"}, 250.0, notes),
            "");
  companion::Progress quiet("test");
  // Instrument 0 plays the chord, with half a second of tail after it.
  const std::vector<std::int16_t> samples = samplesOf(companion::renderAudition(compiledSong, 0, notes, 0.5, quiet));
  // The held chord, after its bloom: 0.5 s to 1.9 s, two samples a frame.
  const std::size_t start = 2 * 22050, end = 2 * 83790;
  ASSERT_GT(samples.size(), end);
  std::vector<double> stereo(samples.begin() + start, samples.begin() + end), mono(stereo.size());
  double stereoEnergy = 0.0, monoEnergy = 0.0;
  for (std::size_t j = 0; j < stereo.size(); j += 2) {
    // The mono average is written into both slots so that mono keeps the stereo layout and levelAt
    // can read it from offset 0.
    mono[j] = mono[j + 1] = 0.5 * (stereo[j] + stereo[j + 1]);
    stereoEnergy += stereo[j] * stereo[j] + stereo[j + 1] * stereo[j + 1];
    // Counted twice because the mono signal fills both channels.
    monoEnergy += 2.0 * mono[j] * mono[j];
  }
  // 0.79 is about 10 to the power -0.1, so the mono sum keeps at least about 1 dB less than the
  // stereo energy.
  EXPECT_GT(monoEnergy, stereoEnergy * 0.79);  // loses less than 1 dB
  const double root = 110.0;
  // The root must keep at least half the level it has in the louder single channel.
  EXPECT_GT(levelAt(mono, 0, root), 0.5 * std::max(levelAt(stereo, 0, root), levelAt(stereo, 1, root)));
}

// A failed compile is recorded as a test failure and gives empty tables, so the test still fails
// rather than stopping here.
song::SongTables fixtureTables() {
  song::CompileOutcome outcome = song::compileFixture(song::SongFixture().files());
  EXPECT_TRUE(outcome.tables);
  return outcome.tables ? std::move(*outcome.tables) : song::SongTables{};
}

TEST(CompanionTool, RendersAreIdenticalAndStemsAddUpToThem) {
  const song::SongTables tables = fixtureTables();
  companion::Progress quiet("test");
  const std::vector<std::uint8_t> first = companion::renderSong(tables.image(), quiet);
  const std::vector<std::uint8_t> second = companion::renderSong(tables.image(), quiet);
  ASSERT_EQ(first.size(), kWaveImageBytes);
  // Two renders of the same tables must match byte for byte.
  EXPECT_TRUE(first == second);

  const auto stems = companion::renderStems(tables.image(), quiet);
  const std::vector<std::int16_t> mix = samplesOf(first);
  std::vector<int> sum(mix.size(), 0);
  for (const std::vector<std::uint8_t>& stem : stems) {
    ASSERT_EQ(stem.size(), first.size());
    // Each stem's header must equal the mix's header byte for byte.
    EXPECT_TRUE(std::equal(stem.begin(), stem.begin() + kWaveHeaderBytes, first.begin()));
    const std::vector<std::int16_t> samples = samplesOf(stem);
    // Sums are kept as int so that adding 14 stems can't overflow 16 bits.
    for (std::size_t j = 0; j < samples.size(); ++j) sum[j] += samples[j];
  }
  // Each of the 14 conversions truncates by less than one step.
  int worst = 0;
  double energy = 0.0;
  for (std::size_t j = 0; j < mix.size(); ++j) {
    // Samples at full scale are skipped, since the mix is clipped there and the sum of the stems
    // is not.
    if (mix[j] == 32767 || mix[j] == -32767) continue;
    worst = std::max(worst, std::abs(sum[j] - mix[j]));
    energy += static_cast<double>(mix[j]) * mix[j];
  }
  // Each stem's truncation costs under one step, so the total error stays within the instrument
  // count.
  EXPECT_LE(worst, kInstrumentCount);
  EXPECT_GT(energy, 0.0);
  // The fixture's second instrument is expected to render only silence.
  EXPECT_TRUE(samplesOf(stems[1]) == std::vector<std::int16_t>(mix.size(), 0));
}

TEST(CompanionTool, AuditionPlaysTheNotesAndStopsWhenTheInstrumentFallsSilent) {
  const song::SongTables tables = fixtureTables();
  std::vector<companion::AuditionNote> notes;
  ASSERT_EQ(companion::parseAuditionNotes({"C4,100,2,4"}, 250.0, notes), "");
  companion::Progress quiet("test");
  const double tailSeconds = 20.0;
  const std::vector<std::int16_t> samples =
      samplesOf(companion::renderAudition(tables.image(), 0, notes, tailSeconds, quiet));
  // The note starts at the first block boundary at or after row 2.
  const std::size_t firstSound = static_cast<std::size_t>(
      std::find_if(samples.begin(), samples.end(), [](std::int16_t x) { return x != 0; }) - samples.begin());
  // At tempo 250 a row is 2646 samples, so row 2 begins at sample 5292, which falls in block (5292
  // + 255) / 256 = 21.
  EXPECT_EQ(firstSound / (2 * kBlockFrames), static_cast<std::size_t>((2 * 2646 + 255) / 256));
  // The note ends at row 6; the rendering must stop in well under half the time that row plus the
  // full 20 s tail would take.
  EXPECT_LT(samples.size() / 2, static_cast<std::size_t>((6 * 2646 + tailSeconds * 44100) * 0.5));
  // The rendering ends with a silent sample.
  EXPECT_EQ(samples.back(), 0);
}

TEST(CompanionTool, AuditionNotesFollowOneAnotherInRowsOrSeconds) {
  std::vector<companion::AuditionNote> notes;
  // Missing fields default to velocity 100 and 4 rows, and each note starts where the one before
  // it ended; 72 is a note number and times ending in s are seconds.
  ASSERT_EQ(companion::parseAuditionNotes({"C4", "E4,90", "G4,100,8,2", "72,110,0.5s,1s"}, 250.0, notes), "");
  ASSERT_EQ(notes.size(), 4u);
  // At tempo 250 a row lasts 2646 samples, and it is used to scale the expected positions.
  const std::int64_t row = 2646;
  EXPECT_EQ(notes[0].note, 60);
  EXPECT_EQ(notes[0].velocity, 100);
  EXPECT_EQ(notes[0].startSample, 0);
  EXPECT_EQ(notes[0].endSample, 4 * row);
  EXPECT_EQ(notes[1].note, 64);
  EXPECT_EQ(notes[1].velocity, 90);
  EXPECT_EQ(notes[1].startSample, 4 * row);
  EXPECT_EQ(notes[2].startSample, 8 * row);
  EXPECT_EQ(notes[2].endSample, 10 * row);
  EXPECT_EQ(notes[3].note, 72);
  // 0.5 s is 22050 samples and 1 s is 44100, at 44100 Hz.
  EXPECT_EQ(notes[3].startSample, 22050);
  EXPECT_EQ(notes[3].endSample, 22050 + 44100);
  // These are rejected: an unknown note letter, a velocity above 127, a start that isn't a number,
  // five fields, and a negative start.
  for (const char* bad : {"H4", "C4,128", "C4,1,x", "C4,1,2,3,4", "C4,1,-2"}) {
    std::vector<companion::AuditionNote> rejected;
    EXPECT_NE(companion::parseAuditionNotes({bad}, 250.0, rejected), "") << bad;
  }
}

}  // namespace
}  // namespace nightjar

namespace nightjar {
namespace {

TEST(CompanionTool, PatchListingShowsRecordsWiringValuesAndRoutes) {
  song::CompileOutcome outcome = song::compileFixture(song::SongFixture().files());
  ASSERT_TRUE(outcome.tables);
  const std::string listing = companion::describePatch(*outcome.tables, 0);
  // These are pieces of the listing for instrument 0's patch, including a settings record and
  // route lines.
  for (const char* expected : {"0 32   3 mixer", "route to 4001 amount 24", "route to 4003 amount 0.2",
                               "3  0 255 settings", "values: 1, 0.1"}) {
    EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
  }
}

TEST(CompanionTool, SongFiguresGiveTheTempoInRowsAndInBeatsAsHeard) {
  song::CompileOutcome outcome = song::compileFixture(song::SongFixture().files());
  ASSERT_TRUE(outcome.tables);
  const std::string figures = companion::describeSong(*outcome.tables);
  // Tempo 250 gives 1000 rows a minute, and at 8 rows a beat that is 125 beats a minute; rfind at
  // position 0 checks that the text starts with this line.
  const std::string expected = "tempo 250: 1000 rows per minute, 125 beats per minute at 8 rows per beat\n";
  EXPECT_EQ(figures.rfind(expected, 0), 0U) << figures;
}

}  // namespace
}  // namespace nightjar
