// nightjar-tool: starts a new song, checks the song source and renders it,
// its stems and single patches without rebuilding the player.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/file_output.h"
#include "tools/companion/live_play.h"
#include "tools/companion/module_listing.h"
#include "tools/companion/new_song.h"
#include "tools/companion/song_figures.h"
#include "tools/companion/song_rendering.h"
#include "tools/song_compiler/song_tables.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::companion {
namespace {

// The song's tables, or nothing after printing what is wrong with it.
std::optional<song::SongTables> compile(const std::string& folder) {
  // Every diagnostic line is printed whether or not the tables come back, so callers only test the
  // optional and never print messages themselves.
  song::Diagnostics diagnostics(folder);
  std::optional<song::SongTables> tables = song::compileSongFolder(song::DiskSourceFiles(folder), diagnostics);
  for (const std::string& line : diagnostics.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  // Only a failed compile adds this summary, which names the folder and counts every diagnostic
  // line collected.
  if (!tables)
    std::fprintf(stderr, "nightjar-tool: the song in %s has %zu error(s)\n", folder.c_str(),
                 diagnostics.lines().size());
  return tables;
}

// Turns a writer's failure text into a result: an empty text means success, and any other text is
// printed with the path and gives false, so callers can return 1 at once.
bool reportWriteFailure(const std::string& path, const std::string& failure) {
  if (failure.empty()) return true;
  std::fprintf(stderr, "nightjar-tool: cannot write %s: %s\n", path.c_str(), failure.c_str());
  return false;
}

// An output file opened before the render, so that one that cannot be written
// is told at once rather than after the work.
class OutputFile {
 public:
  // file_ is built from path_, not from the moved-from parameter; this works only because path_ is
  // declared before file_, so the two members must keep that order.
  explicit OutputFile(std::string path) : path_(std::move(path)), file_(path_) {}
  bool opened() const { return reportWriteFailure(path_, file_.failure()); }
  // Writes the whole image and then commits it; the success returned is the commit's.
  bool write(const std::vector<std::uint8_t>& bytes) {
    file_.write(bytes.data(), bytes.size());
    return reportWriteFailure(path_, file_.commit());
  }

 private:
  std::string path_;
  AtomicFileWriter file_;
};

// The exit status is 1 with the reason printed when the starter song cannot be written, and 0
// after printing how to hear and build it.
int startNewSong(const std::string& folder) {
  if (const std::string problem = writeNewSong(folder); !problem.empty()) {
    std::fprintf(stderr, "nightjar-tool: %s\n", problem.c_str());
    return 1;
  }
  std::printf(
      "A new song in %s: 13 instruments playing an eight-bar loop.\n"
      "Hear it:  nightjar-tool render %s -o song.wav\n"
      "Build it into a program and a page of its own: see \"Your own song\" in the README.\n",
      folder.c_str(), folder.c_str());
  return 0;
}

// Prints the song's figures and then one record listing per requested patch; the range check on
// --patch in run keeps each number a valid instrument index.
int check(const std::string& folder, const std::vector<int>& patches) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::printf("%s", describeSong(*tables).c_str());
  for (const int instrument : patches) std::printf("%s", describePatch(*tables, instrument).c_str());
  return 0;
}

// The output is opened only after the compile succeeds and before any rendering, so an unwritable
// path stops the command before the work starts.
int render(const std::string& folder, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  OutputFile file(output);
  if (!file.opened()) return 1;
  Progress progress("render");
  return file.write(renderSong(tables->image(), progress)) ? 0 : 1;
}

// Writes each instrument's stem into OUTPUT as a two-digit index, a dash and the instrument's
// name, creating the folder and any missing parents first.
int stems(const std::string& folder, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) {
    std::fprintf(stderr, "nightjar-tool: cannot make %s: %s\n", output.c_str(), error.message().c_str());
    return 1;
  }
  std::vector<std::unique_ptr<OutputFile>> files;
  // All kInstrumentCount files are opened before the render, so one bad path stops the command
  // before any audio work; unique_ptr keeps each OutputFile at a fixed address as the vector
  // grows.
  for (std::size_t i = 0; i < kInstrumentCount; ++i) {
    char name[16];
    // Zero-padded to two digits, so instrument 3 gets a name starting 03- and the stems sort in
    // instrument order.
    std::snprintf(name, sizeof name, "%02zu-", i);
    files.push_back(std::make_unique<OutputFile>(
        (std::filesystem::path(output) / (name + tables->instrumentNames[i] + ".wav")).string()));
    if (!files.back()->opened()) return 1;
  }
  Progress progress("stems");
  const auto images = renderStems(tables->image(), progress);
  // renderStems gives one image per instrument, in the same order as files.
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!files[i]->write(images[i])) return 1;
  }
  return 0;
}

// INSTRUMENT is matched first against the instrument names; a number is tried only when no name
// matches, so a name made of digits wins over the index.
int audition(const std::string& folder, const std::string& instrumentText, const std::vector<std::string>& noteTexts,
             double tailSeconds, const std::string& output) {
  const std::optional<song::SongTables> tables = compile(folder);
  if (!tables) return 1;
  std::optional<std::int32_t> instrument;
  // When two instruments share a name, the later one wins.
  for (std::size_t i = 0; i < tables->instrumentNames.size(); ++i) {
    if (tables->instrumentNames[i] == instrumentText) instrument = static_cast<std::int32_t>(i);
  }
  // The number must lie in 0 .. kInstrumentCount - 1: '0' is the first instrument, and the count
  // itself is rejected.
  if (const std::optional<long long> number = song::parseInteger(instrumentText);
      !instrument && number && *number >= 0 && *number < kInstrumentCount) {
    instrument = static_cast<std::int32_t>(*number);
  }
  if (!instrument) {
    std::fprintf(stderr, "nightjar-tool: the song has no instrument '%s'\n", instrumentText.c_str());
    return 1;
  }
  std::vector<AuditionNote> notes;
  // The tempo is needed because starts and lengths given in rows become sample counts at that
  // tempo.
  if (const std::string problem = parseAuditionNotes(noteTexts, tables->tempoForClock, notes); !problem.empty()) {
    std::fprintf(stderr, "nightjar-tool: %s\n", problem.c_str());
    return 1;
  }
  OutputFile file(output);
  if (!file.opened()) return 1;
  Progress progress("audition");
  return file.write(renderAudition(tables->image(), *instrument, notes, tailSeconds, progress)) ? 0 : 1;
}

// Parses the command line, runs exactly one subcommand and returns its exit status.
int run(int argc, char** argv) {
  CLI::App app{"Checks and renders the Nightjar song source."};
  // Exactly one subcommand is required, so several of them can share the folder and output
  // variables below; only the parsed one fills them.
  app.require_subcommand(1);
  std::string folder;
  std::string output;

  CLI::App* newCommand = app.add_subcommand("new", "Write a small song to start a piece of your own from");
  newCommand->add_option("DIR", folder, "A new or empty folder for the song")->required();

  CLI::App* checkCommand = app.add_subcommand("check", "Check the song source and print the figures of its tables");
  checkCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  std::vector<int> patches;
  // Keeps --patch to valid instrument indexes, because describePatch indexes the name table with
  // them unchecked.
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
  CLI::App* auditionCommand = app.add_subcommand("audition", "Render one instrument's patch playing notes given here");
  auditionCommand->add_option("SONG_DIR", folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  auditionCommand->add_option("INSTRUMENT", instrument, "The instrument's name or number")->required();
  auditionCommand
      ->add_option("NOTES", notes,
                   "Notes as NOTE[,VELOCITY[,START[,LENGTH]]]: C4 or 60; velocity 0..127 (100); start and length "
                   "in rows, or in seconds as 0.5s; a note without a start follows the one before; 4 rows long")
      ->required();
  auditionCommand->add_option("-o,--output", output, "The WAV file to write")->default_val("audition.wav");
  // The tail is a ceiling: the audition can stop sooner once the instrument falls silent after its
  // last event.
  auditionCommand->add_option("--tail", tailSeconds, "Seconds rendered at most after the last note ends")
      ->default_val(10.0)
      ->check(CLI::Range(0.0, 600.0));

  // play fills its own request directly, and the whole request is handed to playSong.
  PlayRequest play;
  CLI::App* playCommand = app.add_subcommand("play", "Play the song through the sound output, as an instrument");
  playCommand->add_option("SONG_DIR", play.folder, "The song folder")->required()->check(CLI::ExistingDirectory);
  playCommand->add_option("--from", play.fromPosition, "Start at this order position")
      ->check(CLI::Range(0, kOrderPositions - 1));
  playCommand->add_option("--loop", play.loop, "Play order positions FIRST to LAST again and again");
  playCommand->add_flag("--watch", play.watch, "Play every saved edit of the song folder at once");
  playCommand->add_option("--solo", play.solo, "Only these instruments, by name or number, comma-separated");
  playCommand->add_option("--mute", play.mute, "Leave out these instruments, by name or number, comma-separated");
  playCommand->add_option("--lead", play.leadMilliseconds, "Milliseconds rendered ahead of the sound output")
      ->default_val(80)
      ->check(CLI::Range(20, 10000));

  CLI::App* modulesCommand =
      app.add_subcommand("modules", "List every module type with its parameters, units, ranges and named values");

  // On a parse error or --help, this returns from run with CLI11's exit code, so nothing below
  // runs.
  CLI11_PARSE(app, argc, argv);
  if (newCommand->parsed()) return startNewSong(folder);
  if (modulesCommand->parsed()) {
    std::printf("%s", describeModuleTypes().c_str());
    return 0;
  }
  if (playCommand->parsed()) return playSong(play);
  if (checkCommand->parsed()) return check(folder, patches);
  if (renderCommand->parsed()) return render(folder, output);
  if (stemsCommand->parsed()) return stems(folder, output);
  // Reached only for audition: require_subcommand(1) guarantees that one of the seven subcommands
  // was parsed, and the other six have already returned.
  return audition(folder, instrument, notes, tailSeconds, output);
}

}  // namespace
}  // namespace nightjar::companion

int main(int argc, char** argv) { return nightjar::companion::run(argc, argv); }
