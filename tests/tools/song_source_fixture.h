// A small song source held in memory: one instrument that plays two
// patterns, twelve silent ones; tests change single lines of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/song_compiler/song_tables.h"
#include "tools/song_compiler/source_files.h"

namespace nightjar::song {

// Adds twelve instruments, spare-1 through spare-12 (i runs 1..12), each playing silent.toml.
inline std::string silentInstruments() {
  std::string text;
  for (int i = 1; i < 13; ++i) {
    text +=
        "\n[[instrument]]\nname = \"spare-" + std::to_string(i) + "\"\npatch = \"silent.toml\"\norder = [\"-*43\"]\n";
  }
  return text;
}

// Each member is one file's text. files() and SongFolderOnDisk use the same file names, so memory
// and disk tests compile the same song.
struct SongFixture {
  // One audible instrument, "lead", plays patterns a, b, a, followed by the twelve silent
  // instruments.
  std::string song =
      "tempo = 250.0\n"
      "\n"
      "[[instrument]]\n"
      "name = \"lead\"\n"
      "patch = \"lead.toml\"\n"
      "order = [\"a\", \"b\", \"a\", \"-*40\"]\n" +
      silentInstruments();
  // The trailing numbers are line numbers within lead.toml. Route names point at slots defined in
  // this file: voice 4, voice 32 and instrument 29.
  std::string lead =
      "[settings]\n"                                                                                    // 1
      "play-mode = \"mono\"\n"                                                                          // 2
      "glide-time = \"0.1 s\"\n"                                                                        // 3
      "\n"                                                                                              // 4
      "[[voice]]\n"                                                                                     // 5
      "slot = 1\n"                                                                                      // 6
      "type = \"oscillator\"\n"                                                                         // 7
      "transpose = 12\n"                                                                                // 8
      "program = [[\"saw-series\", 0, 0]]\n"                                                            // 9
      "\n"                                                                                              // 10
      "[[voice]]\n"                                                                                     // 11
      "slot = 4\n"                                                                                      // 12
      "type = \"filter\"\n"                                                                             // 13
      "input = 1\n"                                                                                     // 14
      "filter-type = \"ladder-lowpass-24\"\n"                                                           // 15
      "cutoff = \"C5\"\n"                                                                               // 16
      "resonance = 0.3\n"                                                                               // 17
      "\n"                                                                                              // 18
      "[[voice]]\n"                                                                                     // 19
      "slot = 32\n"                                                                                     // 20
      "type = \"mixer\"\n"                                                                              // 21
      "inputs = { 1 = 4, 2 = 1 }\n"                                                                     // 22
      "gain-1 = \"-6 dB\"\n"                                                                            // 23
      "\n"                                                                                              // 24
      "[[voice-modulation]]\n"                                                                          // 25
      "slot = 16\n"                                                                                     // 26
      "type = \"envelope\"\n"                                                                           // 27
      "attack = \"10 ms\"\n"                                                                            // 28
      "routes = { \"voice 4 cutoff\" = 24, \"voice 4 resonance\" = 0.2, \"voice 32 gain-2\" = -12 }\n"  // 29
      "\n"                                                                                              // 30
      "[[shared-modulation]]\n"                                                                         // 31
      "slot = 2\n"                                                                                      // 32
      "type = \"lfo\"\n"                                                                                // 33
      "rate = \"2 Hz\"\n"                                                                               // 34
      "routes = { \"instrument 29 gain\" = 3 }\n"                                                       // 35
      "\n"                                                                                              // 36
      "[[instrument]]\n"                                                                                // 37
      "slot = 0\n"                                                                                      // 38
      "type = \"voice-mix\"\n"                                                                          // 39
      "\n"                                                                                              // 40
      "[[instrument]]\n"                                                                                // 41
      "slot = 29\n"                                                                                     // 42
      "type = \"amplifier\"\n"                                                                          // 43
      "input = 0\n"                                                                                     // 44
      "gain = 2\n";                                                                                     // 45
  std::string patterns =
      "[a]\n"                                         // 1
      "events = \"\"\"\n"                             // 2
      "0 C4 100 2\n"                                  // 3
      "0 voice 4 cutoff = 60\n"                       // 4
      "5 E4 90 70     # ends in the next position\n"  // 5
      "\"\"\"\n"                                      // 6
      "\n"                                            // 7
      "[b]\n"                                         // 8
      "rows = 32\n"                                   // 9
      "events = \"\"\"\n"                             // 10
      "3 settings glide-time = 0.2 s\n"               // 11
      "\"\"\"\n";                                     // 12

  // The silent.toml text is written out again here, so it must stay in step with SongFolderOnDisk
  // and silentInstruments.
  MemorySourceFiles files() const {
    return MemorySourceFiles(
        {{"song.toml", song}, {"lead.toml", lead}, {"silent.toml", "[settings]\n"}, {"patterns/p.toml", patterns}});
  }
};

// The diagnostic lines are copied out here, so tests can inspect them after the Diagnostics object
// is gone.
struct CompileOutcome {
  std::optional<SongTables> tables;
  std::vector<std::string> errors;
};

// Accepts any SourceFiles, so the same compile runs on MemorySourceFiles and on DiskSourceFiles.
inline CompileOutcome compileFixture(const SourceFiles& files) {
  Diagnostics diagnostics;
  std::optional<SongTables> tables = compileSongFolder(files, diagnostics);
  // lines() is read only after compileSongFolder returns, so every diagnostic it added is
  // included.
  return {std::move(tables), diagnostics.lines()};
}

}  // namespace nightjar::song
