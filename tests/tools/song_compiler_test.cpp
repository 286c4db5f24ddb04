#include <gtest/gtest.h>

#include <cstring>

#include "tests/tools/song_source_fixture.h"
#include "tools/song_compiler/cpp_writer.h"
#include "tools/song_compiler/timeline_writer.h"

namespace nightjar::song {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string replaced(std::string text, const std::string& find, const std::string& replacement) {
  const std::size_t at = text.find(find);
  EXPECT_NE(at, std::string::npos) << find;
  if (at != std::string::npos) text.replace(at, find.size(), replacement);
  return text;
}

std::string repeated(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST(SongCompiler, CompilesPatchesIntoRecordsInKindAndSlotOrder) {
  const CompileOutcome outcome = compileFixture(SongFixture().files());
  ASSERT_TRUE(outcome.tables) << joined(outcome.errors);
  const SongTables& t = *outcome.tables;

  std::vector<std::uint8_t> counts = {3, 2, 2, 1};
  for (int i = 1; i < kInstrumentCount; ++i) counts.insert(counts.end(), {0, 0, 0, 1});
  EXPECT_EQ(t.moduleCounts, counts);
  std::vector<std::uint8_t> records = {1, 16,  19, 0, 4,  1,  3,  1, 32, 3, 1, 2,  // voice
                                       0, 4,   0,  0, 29, 5,  1,  1,               // instrument
                                       2, 17,  3,  0, 1,  16, 18, 5, 0,  3,        // modulation
                                       0, 255, 2,  0};                             // settings
  for (int i = 1; i < kInstrumentCount; ++i) records.insert(records.end(), {0, 255, 0, 0});
  EXPECT_EQ(t.moduleRecords, records);
  EXPECT_EQ(t.connectionList, (std::vector<std::uint8_t>{0, 1, 0, 0, 4, 0, 1, 1, 0, 0, 0, 0}));

  // Unnamed parameters below the highest named one take their neutral values.
  std::vector<float> oscillator(19, 0.0f);
  oscillator[0] = 12.0f;  // transpose
  oscillator[16] = 1.0f;  // step 1: the sawtooth series
  std::vector<float> values = oscillator;
  values.insert(values.end(), {12.0f, 72.0f, 0.3f,             // filter: ladder low-pass, C5, resonance
                               -6.0f, 2.0f,                    // mixer, amplifier
                               0.0f, 0.0f, 2.0f,               // LFO rate
                               0.0f, 0.0f, 0.0f, 0.0f, 0.01f,  // envelope attack
                               1.0f, 0.1f});                   // settings: mono, glide
  EXPECT_EQ(t.parameterValues, values);

  // Routes keep the order they are written in; a ladder filter reads
  // resonance modulation from the resonance's own slot.
  const std::vector<std::pair<std::int32_t, float>> routes = {
      {1029001, 3.0f}, {4001, 24.0f}, {4003, 0.2f}, {32002, -12.0f}};
  ASSERT_EQ(t.routingList.size(), routes.size());
  for (std::size_t r = 0; r < routes.size(); ++r) {
    EXPECT_EQ(t.routingList[r].targetAddress, routes[r].first);
    EXPECT_EQ(t.routingList[r].amount, routes[r].second);
  }
}

TEST(SongCompiler, StoresEachPatternOnceAndTagsRowAdvances) {
  const CompileOutcome outcome = compileFixture(SongFixture().files());
  ASSERT_TRUE(outcome.tables) << joined(outcome.errors);
  const SongTables& t = *outcome.tables;
  EXPECT_EQ(t.positionLengths, std::vector<std::uint16_t>(kOrderPositions, 64));
  EXPECT_EQ(t.patternLengths, (std::vector<std::uint32_t>{0, 3, 1}));
  EXPECT_EQ(t.eventTags, (std::vector<std::uint16_t>{0, 256, 5, 259}));
  EXPECT_EQ(t.noteNumbers, (std::vector<std::uint8_t>{60, 64}));
  EXPECT_EQ(t.noteVelocities, (std::vector<std::uint8_t>{100, 90}));
  EXPECT_EQ(t.noteLengths, (std::vector<std::uint16_t>{2, 70}));
  ASSERT_EQ(t.parameterChanges.size(), 2u);
  EXPECT_EQ(t.parameterChanges[0].parameterAddress, 4020);
  EXPECT_EQ(t.parameterChanges[0].value, 60.0f);
  EXPECT_EQ(t.parameterChanges[1].parameterAddress, 3000020);
  EXPECT_EQ(t.parameterChanges[1].value, 0.2f);
  std::vector<std::uint8_t> order(kInstrumentCount * kOrderPositions, 0);
  order[0] = 1;
  order[1] = 2;
  order[2] = 1;
  EXPECT_EQ(t.orderList, order);
  EXPECT_EQ(t.tempo, 250.0f);
  EXPECT_EQ(t.tempoForClock, 250.0);
  EXPECT_EQ(t.figures.mostNoteOns, 1);
  EXPECT_EQ(t.figures.lastNoteOffRow, 128 + 5 + 70);
}

TEST(SongCompiler, GeneratedSourceSpellsEveryFloatExactly) {
  SongFixture fixture;
  fixture.lead = replaced(fixture.lead, "gain = 2\n", "gain = 0.1\n");
  fixture.patterns = replaced(fixture.patterns, "cutoff = 60", "cutoff = 1e-7");
  const CompileOutcome outcome = compileFixture(fixture.files());
  ASSERT_TRUE(outcome.tables) << joined(outcome.errors);
  const std::string source = generatedSource(*outcome.tables);
  EXPECT_NE(source.find("do not edit"), std::string::npos);
  EXPECT_NE(source.find(" 0.1f,"), std::string::npos);
  EXPECT_NE(source.find("{4020, 1e-07f}"), std::string::npos);
  EXPECT_NE(source.find(".tempoForClock = 250.0,"), std::string::npos);
  EXPECT_NE(source.find(".routingList = kRoutingList,"), std::string::npos);
}

TEST(SongCompiler, SectionsBecomeATimelineInRowsAndSeconds) {
  SongFixture fixture;
  const CompileOutcome without = compileFixture(fixture.files());
  ASSERT_TRUE(without.tables) << joined(without.errors);
  EXPECT_NE(timelineJson(*without.tables).find("\"sections\": []"), std::string::npos);

  // Positions of 64 rows, 0.06 s each; the last section runs to the end of position 42.
  fixture.song =
      replaced(fixture.song, "tempo = 250.0\n",
               "tempo = 250.0\nsections = [\n  { position = 0, name = \"intro\" },\n"
               "  { position = 1, name = \"Bird's first drop\" },\n  { position = 40, name = \"coda\" },\n]\n");
  const CompileOutcome outcome = compileFixture(fixture.files());
  ASSERT_TRUE(outcome.tables) << joined(outcome.errors);
  const std::vector<SongSection>& sections = outcome.tables->sections;
  ASSERT_EQ(sections.size(), 3u);
  const int rows[3][2] = {{0, 64}, {64, 2560}, {2560, 2752}};
  for (std::size_t s = 0; s < sections.size(); ++s) {
    EXPECT_EQ(sections[s].firstRow, rows[s][0]) << s;
    EXPECT_EQ(sections[s].endRow, rows[s][1]) << s;
  }
  const std::string json = timelineJson(*outcome.tables);
  EXPECT_NE(json.find("do not edit"), std::string::npos);
  EXPECT_NE(json.find("{\"name\": \"intro\", \"firstRow\": 0, \"endRow\": 64, \"start\": 0.000, \"end\": 3.840}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"name\": \"coda\", \"firstRow\": 2560, \"endRow\": 2752, \"start\": 153.600, "
                      "\"end\": 165.120}\n  ]"),
            std::string::npos)
      << json;
}

// The page and the player's banner name the song; quotes and backslashes in
// a title must not end the strings they are written into.
TEST(SongCompiler, TitleAndDescriptionReachTheTimelineAndTheProgramEscaped) {
  SongFixture fixture;
  const CompileOutcome untitled = compileFixture(fixture.files());
  ASSERT_TRUE(untitled.tables) << joined(untitled.errors);
  EXPECT_NE(timelineJson(*untitled.tables).find("\"title\": \"\",\n  \"description\": \"\","), std::string::npos);
  EXPECT_NE(generatedSource(*untitled.tables).find("compiledSongTitle = \"\";"), std::string::npos);

  fixture.song = "title = 'The \"Back\\slash\" Song'\ndescription = \"Slow.\"\n" + fixture.song;
  const CompileOutcome titled = compileFixture(fixture.files());
  ASSERT_TRUE(titled.tables) << joined(titled.errors);
  const std::string escaped = R"("The \"Back\\slash\" Song")";
  EXPECT_NE(timelineJson(*titled.tables).find("\"title\": " + escaped + ",\n  \"description\": \"Slow.\","),
            std::string::npos)
      << timelineJson(*titled.tables);
  EXPECT_NE(generatedSource(*titled.tables).find("compiledSongTitle = " + escaped + ";"), std::string::npos);
}

struct Rejection {
  const char* what;
  const char* file;  // the file changed; "song.toml", "lead.toml" or "patterns/p.toml"
  std::string find;
  std::string replacement;
  std::string expected;  // the start of one error line
};

TEST(SongCompiler, RejectsEachFaultWithFileAndLine) {
  const std::string elevenNotesInRow1 = repeated(11, "1 D4 80 1");
  std::string elevenNotesEndingInRow20;
  for (int row = 1; row <= 11; ++row)
    elevenNotesEndingInRow20 += std::to_string(row) + " D4 80 " + std::to_string(20 - row) + "\n";
  const std::string elevenChangesInRow2 = repeated(11, "2 voice 32 gain-1 = -3");
  const Rejection rejections[] = {
      {"unknown module type", "lead.toml", "type = \"filter\"", "type = \"filtre\"",
       "lead.toml:13: unknown module type 'filtre'"},
      {"unknown parameter name", "lead.toml", "resonance = 0.3", "resonanse = 0.3",
       "lead.toml:17: filter in voice slot 4 has no parameter 'resonanse'"},
      {"module type the graph does not allow", "lead.toml", "type = \"filter\"", "type = \"reverb\"",
       "lead.toml:13: a module of type reverb may not go in the voice graph"},
      {"slot out of range", "lead.toml", "slot = 32", "slot = 33", "lead.toml:20: 'slot' is 33, outside 0 .. 32"},
      {"input out of range", "lead.toml", "{ 1 = 4, 2 = 1 }", "{ 1 = 4, 5 = 1 }",
       "lead.toml:22: input 5 is out of range: mixer has 4 inputs"},
      {"output out of range", "lead.toml", "input = 1\n", "input = \"1:2\"\n",
       "lead.toml:14: output 2 is out of range: the oscillator in voice slot 1 has 1 output(s)"},
      {"parameter out of range", "lead.toml", "program = [[\"saw-series\", 0, 0]]",
       "program = [[\"pass\"], [\"pass\"], [\"pass\"], [\"pass\"], [\"pass\"], [\"pass\"], [\"pass\"], [\"pass\"]]",
       "lead.toml:9: 'program' must be a list of at most 7 steps"},
      {"parameter value out of range", "lead.toml", "gain = 2\n", "gain = 1e40\n",
       "lead.toml:45: 'gain' is too large or not a number"},
      {"parameter below its range", "lead.toml", "resonance = 0.3", "resonance = -0.5",
       "lead.toml:17: 'resonance' must be between 0 and 1"},
      {"parameter above its range, with its unit", "lead.toml", "gain = 2\n", "gain = 60\n",
       "lead.toml:45: 'gain' must be between -200 and 48 dB"},
      {"setting above its range", "lead.toml", "glide-time = \"0.1 s\"", "glide-time = \"1e5 s\"",
       "lead.toml:3: 'glide-time' must be between 0 and 3600 s"},
      {"parameter change above its range", "patterns/p.toml", "voice 4 cutoff = 60", "voice 4 cutoff = 300",
       "patterns/p.toml:4: 'cutoff' must be between -128 and 256 note"},
      {"connection from a slot that is not lower", "lead.toml", "input = 1\n", "input = 4\n",
       "lead.toml:14: input 1 of voice slot 4 reads slot 4: a source must sit in a lower slot"},
      {"route to an empty slot", "lead.toml", "\"voice 4 cutoff\" = 24", "\"voice 5 cutoff\" = 24",
       "lead.toml:29: route to an empty or unknown target: instrument 'lead' has no module in voice slot 5"},
      {"pattern longer than 64 rows", "patterns/p.toml", "rows = 32", "rows = 65",
       "patterns/p.toml:9: pattern 'b' has 65 rows, more than 64"},
      {"more than 10 note-ons in a row", "patterns/p.toml", "5 E4 90 70", "5 E4 90 70\n" + elevenNotesInRow1,
       "patterns/p.toml:16: instrument 'lead' has more than 10 note-ons in song row 1"},
      {"more than 10 note-offs landing in one row", "patterns/p.toml", "5 E4 90 70",
       "5 E4 90 70\n" + elevenNotesEndingInRow20,
       "patterns/p.toml:16: instrument 'lead' has more than 10 note-offs in song row 20"},
      {"more than 10 parameter changes in a row", "patterns/p.toml", "5 E4 90 70", "5 E4 90 70\n" + elevenChangesInRow2,
       "patterns/p.toml:16: instrument 'lead' has more than 10 parameter changes in song row 2"},
      {"order list not 43 long", "song.toml", "\"-*40\"", "\"-*39\"",
       "song.toml:6: the order list has 42 entries, not 43"},
      {"unknown pattern", "song.toml", "\"b\"", "\"c\"", "song.toml:6: unknown pattern 'c'"},
      {"first section after position 0", "song.toml", "tempo = 250.0\n",
       "tempo = 250.0\nsections = [{ position = 2, name = \"intro\" }]\n",
       "song.toml:2: the first section starts at position 0"},
      {"sections out of order", "song.toml", "tempo = 250.0\n",
       "tempo = 250.0\nsections = [{ position = 0, name = \"intro\" }, { position = 0, name = \"drop\" }]\n",
       "song.toml:2: section 'drop' starts at position 0, not after the section before it"},
      {"section past the last position", "song.toml", "tempo = 250.0\n",
       "tempo = 250.0\nsections = [{ position = 0, name = \"intro\" }, { position = 43, name = \"drop\" }]\n",
       "song.toml:2: 'position' is 43, outside 0 .. 42"},
      {"section name with a quote", "song.toml", "tempo = 250.0\n",
       "tempo = 250.0\nsections = [{ position = 0, name = 'a\"b' }]\n",
       "song.toml:2: section name 'a\"b' may hold only"},
      {"title beyond printable ASCII", "song.toml", "tempo = 250.0\n", "tempo = 250.0\ntitle = \"a\\tb\"\n",
       "song.toml:2: 'title' may hold only printable ASCII characters"},
      {"description not a string", "song.toml", "tempo = 250.0\n", "tempo = 250.0\ndescription = 3\n",
       "song.toml:2: 'description' must be a string"},
      {"section without a name", "song.toml", "tempo = 250.0\n", "tempo = 250.0\nsections = [{ position = 0 }]\n",
       "song.toml:2: a section has a position and a name"},
      {"value in the wrong unit", "lead.toml", "attack = \"10 ms\"", "attack = \"10 dB\"",
       "lead.toml:28: 'attack' is a number in s, not in dB"},
      {"TOML syntax", "lead.toml", "slot = 29", "slot = = 29", "lead.toml:42: "},
      {"a character beyond ASCII", "lead.toml", "[[voice]]\nslot = 32", "[[voice]]\n\xcf\x94 = 1\nslot = 32",
       "lead.toml:20: the song source is plain ASCII"},
  };
  for (const Rejection& rejection : rejections) {
    SongFixture fixture;
    std::string& text = std::strcmp(rejection.file, "song.toml") == 0   ? fixture.song
                        : std::strcmp(rejection.file, "lead.toml") == 0 ? fixture.lead
                                                                        : fixture.patterns;
    text = replaced(text, rejection.find, rejection.replacement);
    const CompileOutcome outcome = compileFixture(fixture.files());
    EXPECT_FALSE(outcome.tables) << rejection.what;
    const bool found = std::any_of(outcome.errors.begin(), outcome.errors.end(), [&](const std::string& line) {
      return line.compare(0, rejection.expected.size(), rejection.expected) == 0;
    });
    EXPECT_TRUE(found) << rejection.what << ": expected " << rejection.expected << "\ngot:\n" << joined(outcome.errors);
  }
}

// A name quoted in a message may hold control characters; printed as they
// stand, a NUL would cut the line short and a line end would split it.
TEST(SongCompiler, ControlCharactersInQuotedNamesAreShownEscaped) {
  SongFixture fixture;
  fixture.song = replaced(fixture.song, "tempo = 250.0\n",
                          "tempo = 250.0\nsections = [{ position = 0, name = \"a\\u0000b\\nc\" }]\n");
  const CompileOutcome outcome = compileFixture(fixture.files());
  EXPECT_FALSE(outcome.tables);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0],
            "song.toml:2: section name 'a\\x00b\\x0Ac' may hold only letters, digits, spaces, '-' and apostrophes");
}

TEST(SongCompiler, RejectsEventsPastTheLastRow) {
  SongFixture fixture;
  // 43 positions of 66 rows: position 42 starts at row 2772.
  fixture.song = replaced(fixture.song, "tempo = 250.0\n", "tempo = 250.0\nposition-rows = 66\n");
  fixture.song = replaced(fixture.song, "\"-*40\"", "\"-*39\", \"late\"");
  fixture.patterns += "\n[late]\nevents = \"\"\"\n43 C4 100 1\n44 C4 100 1\n44 voice 4 cutoff = 50\n\"\"\"\n";
  const CompileOutcome outcome = compileFixture(fixture.files());
  EXPECT_FALSE(outcome.tables);
  EXPECT_EQ(outcome.errors,
            (std::vector<std::string>{
                "patterns/p.toml:17: a note-on of instrument 'lead' lands in song row 2816, past the last row 2815",
                "patterns/p.toml:18: a parameter change of instrument 'lead' lands in song row 2816, past the last "
                "row 2815"}));
}

TEST(SongCompiler, RejectsMoreThan2560StartupEventsForOneInstrument) {
  // Ten shared LFOs each modulating every parameter of 28 choruses: 2645 events.
  std::string patch = "[settings]\n\n[[instrument]]\nslot = 0\ntype = \"voice-mix\"\n";
  std::string targets;
  for (int slot = 1; slot <= 28; ++slot) {
    patch += "\n[[instrument]]\nslot = " + std::to_string(slot) +
             "\ntype = \"chorus\"\ntaps = 1\ninput = " + std::to_string(slot - 1) + "\n";
    for (const char* parameter :
         {"delay", "depth", "rate", "tap-spread", "stereo-offset", "noise-depth", "dry", "wet", "noise-persistence"}) {
      targets += "\"instrument " + std::to_string(slot) + " " + parameter + "\" = 0.1, ";
    }
  }
  for (int slot = 0; slot < 10; ++slot) {
    patch += "\n[[shared-modulation]]\nslot = " + std::to_string(slot) + "\ntype = \"lfo\"\nrate = 1\nroutes = { " +
             targets.substr(0, targets.size() - 2) + " }\n";
  }
  SongFixture fixture;
  fixture.song = replaced(fixture.song, "\"-*40\"",
                          "\"-*40\"]\n[[instrument]]\nname = \"busy\"\npatch = \"busy.toml\"\norder = [\"-*43\"");
  fixture.song = replaced(fixture.song,
                          "\n[[instrument]]\nname = \"spare-12\"\npatch = \"silent.toml\"\norder = [\"-*43\"]\n", "");
  MemorySourceFiles files = fixture.files();
  files.set("busy.toml", patch);
  const CompileOutcome outcome = compileFixture(files);
  EXPECT_FALSE(outcome.tables);
  EXPECT_EQ(outcome.errors, std::vector<std::string>{
                                "song.toml:7: instrument 'busy' posts 2645 patch events at start-up, more than 2560"});
}

}  // namespace
}  // namespace nightjar::song
