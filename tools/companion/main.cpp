// nightjar-tool: checks the song source and renders it, its stems and
// single patches without rebuilding the player.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/file_output.h"
#include "tools/companion/module_listing.h"
#include "tools/companion/song_figures.h"
#include "tools/companion/song_rendering.h"
#include "tools/song_compiler/song_tables.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::companion {
namespace {

// The song's tables, or nothing after printing what is wrong with it.
std::optional<song::SongTables> compile(const std::string& folder) {
  song::Diagnostics diagnostics(folder);
  std::optional<song::SongTables> tables = song::compileSongFolder(song::DiskSourceFiles(folder), diagnostics);
  for (const std::string& line : diagnostics.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!tables) std::fprintf(stderr, "nightjar-tool: the song in %s has %zu error(s)\n", folder.c_str(), diagnostics.lines().size());
  return tables;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string failure = writeFileAtomically(path, bytes.data(), bytes.size());
  if (failure.empty()) return true;
  std::fprintf(stderr, "nightjar-tool: cannot write %s: %s\n", path.c_str(), failure.c_str());
  return false;
}

int check(const std::string& folder, const std::vector<int>& patches) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::printf("%s", describeSong(*tables).c_str());
  for (const int instrument : patches) std::printf("%s", describePatch(*tables, instrument).c_str());
  return 0;
}

int render(const std::string& folder, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  Progress progress("render");
  return write(output, renderSong(tables->image(), progress)) ? 0 : 1;
}

int stems(const std::string& folder, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) {
    std::fprintf(stderr, "nightjar-tool: cannot make %s: %s\n", output.c_str(), error.message().c_str());
    return 1;
  }
  Progress progress("stems");
  const auto images = renderStems(tables->image(), progress);
  for (std::size_t i = 0; i < images.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02zu-", i);
    if (!write((std::filesystem::path(output) / (name + tables->instrumentNames[i] + ".wav")).string(), images[i])) {
      return 1;
    }
  }
  return 0;
}

int audition(const std::string& folder, const std::string& instrumentText, const std::vector<std::string>& noteTexts,
             double tailSeconds, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::optional<std::int32_t> instrument;
  for (std::size_t i = 0; i < tables->instrumentNames.size(); ++i) {
    if (tables->instrumentNames[i] == instrumentText) instrument = static_cast<std::int32_t>(i);
  }
  if (const std::optional<long long> number = song::parseInteger(instrumentText);
      !instrument && number && *number >= 0 && *number < kInstrumentCount) {
    instrument = static_cast<std::int32_t>(*number);
  }
  if (!instrument) {
    std::fprintf(stderr, "nightjar-tool: the song has no instrument '%s'\n", instrumentText.c_str());
    return 1;
  }
  std::vector<AuditionNote> notes;
  if (const std::string problem = parseAuditionNotes(noteTexts, tables->tempoForClock, notes); !problem.empty()) {
    std::fprintf(stderr, "nightjar-tool: %s\n", problem.c_str());
    return 1;
  }
  Progress progress("audition");
  return write(output, renderAudition(tables->image(), *instrument, notes, tailSeconds, progress)) ? 0 : 1;
}

int run(int argc, char** argv) {
  CLI::App app{"Checks and renders the Nightjar song source."};
  app.require_subcommand(1);
  std::string folder;
  std::string output;

  CLI::App* checkCommand = app.add_subcommand("check", "Check the song source and print the figures of its tables");
  checkCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  std::vector<int> patches;
  checkCommand->add_option("--patch", patches, "Also list these instruments' module records")
      ->check(CLI::Range(0, kInstrumentCount - 1));

  CLI::App* renderCommand = app.add_subcommand("render", "Render the song as the player's -wav does");
  renderCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  renderCommand->add_option("-o,--output", output, "The WAV file to write")->default_val("music.wav");

  CLI::App* stemsCommand = app.add_subcommand("stems", "Render one WAV per instrument, the others muted");
  stemsCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  stemsCommand->add_option("-o,--output", output, "The folder for the 13 WAV files")->default_val("stems");

  std::string instrument;
  std::vector<std::string> notes;
  double tailSeconds = 10.0;
  CLI::App* auditionCommand =
      app.add_subcommand("audition", "Render one instrument's patch playing notes given here");
  auditionCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  auditionCommand->add_option("INSTRUMENT", instrument, "The instrument's name or number")->required();
  auditionCommand
      ->add_option("NOTES", notes,
                   "Notes as NOTE[,VELOCITY[,START[,LENGTH]]]: C4 or 60; velocity 0..127 (100); start and length "
                   "in rows, or in seconds as 0.5s; a note without a start follows the one before; 4 rows long")
      ->required();
  auditionCommand->add_option("-o,--output", output, "The WAV file to write")->default_val("audition.wav");
  auditionCommand->add_option("--tail", tailSeconds, "Seconds rendered at most after the last note ends")
      ->default_val(10.0)
      ->check(CLI::Range(0.0, 600.0));

  CLI::App* modulesCommand =
      app.add_subcommand("modules", "List every module type with its parameters, units, ranges and named values");

  CLI11_PARSE(app, argc, argv);
  if (modulesCommand->parsed()) {
    std::printf("%s", describeModuleTypes().c_str());
    return 0;
  }
  if (checkCommand->parsed()) return check(folder, patches);
  if (renderCommand->parsed()) return render(folder, output);
  if (stemsCommand->parsed()) return stems(folder, output);
  return audition(folder, instrument, notes, tailSeconds, output);
}

}  // namespace
}  // namespace nightjar::companion

int main(int argc, char** argv) { return nightjar::companion::run(argc, argv); }
