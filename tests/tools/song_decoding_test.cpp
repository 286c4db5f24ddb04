// The compiled tables decoded by the player's own postSongPatches (through
// the synthesizer's start-up) and buildRowTables.
#include <gtest/gtest.h>

#include "player/song_decoder.h"
#include "player/synthesizer.h"
#include "tests/tools/song_source_fixture.h"

namespace nightjar::song {
namespace {

// Both instruments use this patch. Sources write inputs and outputs from 1, and the decoded links
// count from 0: "5:2" becomes output 1 of slot 5, and mixer inputs 1 and 3 become links 0 and 2.
// The one shared LFO feeds the panner's pan, the mixer's gain-3 and the amplifier's gain.
const char* const kVoicePatch = R"(
[settings]
play-mode = "mono"
glide-time = 0.25
glide-shape = 0.5
retrigger-velocity = 100
velocity-to-level = "on"

[[voice]]
slot = 2
type = "amp-envelope"

[[voice]]
slot = 5
type = "splitter"
input = 2

[[voice]]
slot = 9
type = "panner"
input = "5:2"
pan = 0.25
centre-level = "-3 dB"

[[voice]]
slot = 32
type = "mixer"
inputs = { 1 = 9, 3 = "5:2" }
gain-1 = -1
gain-3 = -2

[[instrument]]
slot = 0
type = "voice-mix"

[[instrument]]
slot = 29
type = "amplifier"
input = 0
gain = "-6.0206 dB"

[[shared-modulation]]
slot = 4
type = "lfo"
rate = "1 Hz"
routes = { "voice 9 pan" = 0.5, "voice 32 gain-3" = -6, "instrument 29 gain" = 3 }
)";

// In the melody, C4 sounds over rows 1–3 and again over rows 3–4. E4 starts at row 5 and lasts 70
// rows, ending at row 75, past its 64-row position. The chord's two notes last one full position.
const char* const kPatterns = R"(
[melody]
events = """
1 C4 100 2
2 instrument 29 gain = -3 dB
3 C4 90 1
5 E4 80 70
"""

[chord]
events = """
0 C3 80 64
0 E3 80 64
"""
)";

// Instrument one plays the melody at positions 0 and 2, which start at rows 0 and 128. Instrument
// two plays the chord at position 1, starting at row 64. Every other instrument slot up to
// `kInstrumentCount` gets the silent patch, and a failed compile yields empty tables after
// recording the failure.
SongTables compileTwoInstruments() {
  SongFixture fixture;
  fixture.song =
      "tempo = 250.0\n"
      "[[instrument]]\nname = \"one\"\npatch = \"voice.toml\"\norder = [\"melody\", \"-\", \"melody\", \"-*40\"]\n"
      "[[instrument]]\nname = \"two\"\npatch = \"voice.toml\"\norder = [\"-\", \"chord\", \"-*41\"]\n";
  for (int i = 2; i < kInstrumentCount; ++i) {
    fixture.song +=
        "[[instrument]]\nname = \"s" + std::to_string(i) + "\"\npatch = \"silent.toml\"\norder = [\"-*43\"]\n";
  }
  MemorySourceFiles files = fixture.files();
  files.set("voice.toml", kVoicePatch);
  files.set("patterns/p.toml", kPatterns);
  CompileOutcome outcome = compileFixture(files);
  EXPECT_TRUE(outcome.tables) << (outcome.errors.empty() ? "" : outcome.errors.front());
  return outcome.tables ? std::move(*outcome.tables) : SongTables{};
}

// An unconnected input is expected as a null source with output -1.
void expectInput(const Module& module, int input, const Module* source, int output) {
  EXPECT_EQ(module.inputLink(input).source, source) << "input " << input << " of slot " << module.index();
  EXPECT_EQ(module.inputLink(input).sourceOutput, output) << "input " << input << " of slot " << module.index();
}

// Expects exactly one route on the parameter slot: the first comes from `source` with the given
// amount and source address 2004000, and the second is empty.
void expectRoute(const Module& module, int parameterSlot, const Module* source, float amount) {
  const ModulationRoute& route = module.parameterSlot(parameterSlot).routes[0];
  EXPECT_EQ(route.source, source);
  EXPECT_EQ(route.sourceAddress, 2004000);
  EXPECT_EQ(route.amount, amount);
  EXPECT_EQ(module.parameterSlot(parameterSlot).routes[1].source, nullptr);
}

TEST(SongDecoding, PatchesComeOutAsWritten) {
  const SongTables tables = compileTwoInstruments();
  const SongImage image = tables.image();
  Synthesizer synthesizer(image);
  for (const std::int32_t i : {0, 1}) {
    Instrument& instrument = synthesizer.instrument(i);
    // "mono" and "on" in the settings decode as 1.
    EXPECT_EQ(instrument.playMode, 1);
    EXPECT_EQ(instrument.glideTime, 0.25f);
    EXPECT_EQ(instrument.glideShape, 0.5f);
    EXPECT_EQ(instrument.retriggerVelocity, 100);
    EXPECT_EQ(instrument.velocityToLevel, 1);
    const Module* lfo = instrument.sharedModGraph.moduleAt(4);
    ASSERT_NE(lfo, nullptr);
    EXPECT_EQ(lfo->typeCode(), 17);
    for (const std::int32_t v : {0, 31}) {
      const ModuleGraph& graph = instrument.voice(v).voiceGraph;
      const std::pair<int, int> types[] = {{2, 2}, {5, 7}, {9, 6}, {32, 3}};
      for (const auto& [slot, type] : types) {
        ASSERT_NE(graph.moduleAt(slot), nullptr) << slot;
        EXPECT_EQ(graph.moduleAt(slot)->typeCode(), type) << slot;
      }
      expectInput(*graph.moduleAt(5), 0, graph.moduleAt(2), 0);
      expectInput(*graph.moduleAt(9), 0, graph.moduleAt(5), 1);
      expectInput(*graph.moduleAt(32), 0, graph.moduleAt(9), 0);
      // Input 2 in the source was never named, so decoded link 1 stays unconnected.
      expectInput(*graph.moduleAt(32), 1, nullptr, -1);
      expectInput(*graph.moduleAt(32), 2, graph.moduleAt(5), 1);
      expectRoute(*graph.moduleAt(9), 0, lfo, 0.5f);
      expectRoute(*graph.moduleAt(32), 2, lfo, -6.0f);
    }
    const Module* output = instrument.instrumentGraph.outputModule();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->typeCode(), 5);
    expectInput(*output, 0, instrument.instrumentGraph.moduleAt(0), 0);
    expectRoute(*output, 0, lfo, 3.0f);
  }
  // The silent patch leaves an instrument with no output module.
  EXPECT_EQ(synthesizer.instrument(2).instrumentGraph.outputModule(), nullptr);

  // The amplifier's -6.0206 dB halves what the voices sum into the voice mix.
  Instrument& first = synthesizer.instrument(0);
  // Every frame of both voice-mix channels is forced to 1.0, so the amplifier's output shows its
  // gain directly.
  SignalBlock& mix = *first.instrumentGraph.moduleAt(0)->outputBlock(0);
  for (int c = 0; c < 2; ++c) {
    for (int j = 0; j < 256; ++j) mix.channel(c)[j] = 1.0f;
  }
  // The shared modulation graph runs first, because the amplifier's gain route reads from its LFO.
  first.sharedModGraph.processGraph(256);
  first.instrumentGraph.processGraph(256);
  const SignalBlock& out = *first.instrumentGraph.outputModule()->outputBlock(0);
  EXPECT_NEAR(out.channel(0)[0], 0.5f, 1e-6f);
  // Checking channel 0's first frame and channel 1's last covers both channels and both ends of
  // the block.
  EXPECT_NEAR(out.channel(1)[255], 0.5f, 1e-6f);
}

TEST(SongDecoding, RowTablesComeOutAsWritten) {
  const SongTables tables = compileTwoInstruments();
  RowTables rows;
  buildRowTables(tables.image(), rows);
  // The melody is checked at both positions where it plays, 64 rows apart twice over.
  for (const std::int32_t base : {0, 128}) {
    const RowEntries& start = rows.at(0, base + 1);
    ASSERT_EQ(start.noteOns.entries().size(), 1u);
    EXPECT_EQ(start.noteOns.entries()[0].note, 60);
    EXPECT_EQ(start.noteOns.entries()[0].velocity, 100);
    const RowEntries& change = rows.at(0, base + 2);
    ASSERT_EQ(change.parameterChanges.entries().size(), 1u);
    EXPECT_EQ(change.parameterChanges.entries()[0].parameterAddress, 1029010);
    EXPECT_EQ(change.parameterChanges.entries()[0].value, -3.0f);
    // The first note ends where the second starts: the note-off is delivered first.
    const RowEntries& again = rows.at(0, base + 3);
    // Row 3 holds both lists: the first C4's note-off and the second C4's note-on.
    ASSERT_EQ(again.noteOffs.entries().size(), 1u);
    EXPECT_EQ(again.noteOffs.entries()[0], 60);
    ASSERT_EQ(again.noteOns.entries().size(), 1u);
    EXPECT_EQ(again.noteOns.entries()[0].velocity, 90);
    // The one-row C4 from row 3 ends at row 4.
    ASSERT_EQ(rows.at(0, base + 4).noteOffs.entries().size(), 1u);
    // A note-off that lands in a later order position.
    ASSERT_EQ(rows.at(0, base + 75).noteOffs.entries().size(), 1u);
    // E4 ends at 5 + 70 = 75, or at 203 for the second playing.
    EXPECT_EQ(rows.at(0, base + 75).noteOffs.entries()[0], 64);
  }
  const RowEntries& chord = rows.at(1, 64);
  ASSERT_EQ(chord.noteOns.entries().size(), 2u);
  // The chord's notes keep their written order: C3 is 48 and E3 is 52.
  EXPECT_EQ(chord.noteOns.entries()[0].note, 48);
  EXPECT_EQ(chord.noteOns.entries()[1].note, 52);
  // The chord's notes both end at 64 + 64 = 128.
  ASSERT_EQ(rows.at(1, 128).noteOffs.entries().size(), 2u);
  int occupied = 0;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    for (std::int32_t row = 0; row < kSongRows; ++row) {
      const RowEntries& entries = rows.at(i, row);
      occupied += !entries.noteOns.entries().empty() + !entries.noteOffs.entries().empty() +
                  !entries.parameterChanges.entries().empty();
    }
  }
  // Every non-empty list is counted across all instruments and rows, so any stray entry raises the
  // total above 16.
  EXPECT_EQ(occupied, 2 * 7 + 2);  // per melody: 1, 2, 3 (two lists), 4, 5, 75; the chord's two rows
}

}  // namespace
}  // namespace nightjar::song
