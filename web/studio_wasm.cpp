// The studio's engine as a bare WebAssembly module for the page's studio
// worker: the song compiler reads the edited files from memory, a live
// session plays the latest version block by block, and the studio's rules
// bring each edit in between the blocks, all on the worker's one thread.
// A second instance renders the edited song whole, for its music.wav.
//
// Text crosses in both directions through buffers in the module's memory:
// the worker writes UTF-8 into inputBuffer() and reads JSON from
// outputText() / outputBytes().
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_format.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "tools/live/lane.h"
#include "tools/live/live_session.h"
#include "tools/live/song_version.h"
#include "tools/live/studio_core.h"
#include "tools/song_compiler/diagnostics.h"
#include "tools/song_compiler/source_files.h"
#include "tools/song_compiler/song_tables.h"
#include "web/format_exports.h"

namespace nightjar {
namespace {

constexpr std::int32_t kNoLoop = -1;

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonText(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr unsigned char kFirstPrintable = 0x20;
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < kFirstPrintable) {
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string diagnosticsJson(const song::Diagnostics& diagnostics) {
  std::string json = "[";
  for (const song::Diagnostic& entry : diagnostics.entries()) {
    if (json.size() > 1) json += ",";
    json += "{\"file\":" + jsonText(entry.where.file) + ",\"line\":" + std::to_string(entry.where.line) +
            ",\"message\":" + jsonText(entry.message) + "}";
  }
  return json + "]";
}

std::int32_t frameOfRow(const live::SongVersion& song, std::int32_t row) {
  return song.rowStartBlock(row) * kBlockFrames;
}

// Where the sections, positions and rows of a version begin, in frames.
std::string timelineJson(const live::SongVersion& song) {
  const std::int32_t songFrames = songBlocks(song.image()) * kBlockFrames;
  std::string json = "{\"songFrames\":" + std::to_string(songFrames) +
                     ",\"sampleRate\":" + std::to_string(kFramesPerSecond) +
                     ",\"title\":" + jsonText(song.tables().title) + ",\"sections\":[";
  for (const song::SongSection& section : song.tables().sections) {
    if (json.back() != '[') json += ",";
    json += "{\"name\":" + jsonText(section.name) +
            ",\"firstPosition\":" + std::to_string(song.positionOf(section.firstRow)) +
            ",\"lastPosition\":" + std::to_string(song.positionOf(section.endRow - 1)) +
            ",\"startFrame\":" + std::to_string(frameOfRow(song, section.firstRow)) +
            ",\"endFrame\":" + std::to_string(frameOfRow(song, section.endRow)) + "}";
  }
  json += "],\"positions\":[";
  for (std::int32_t position = 0; position < kOrderPositions; ++position) {
    const std::int32_t firstRow = song.firstRowOf(position);
    if (firstRow >= kSongRows || firstRow == song.firstRowOf(position + 1)) break;
    if (json.back() != '[') json += ",";
    json += "{\"position\":" + std::to_string(position) +
            ",\"startFrame\":" + std::to_string(frameOfRow(song, firstRow)) +
            ",\"firstRow\":" + std::to_string(firstRow) + "}";
  }
  json += "],\"rowStartFrames\":[";
  for (std::int32_t row = 0; row < kSongRows; ++row)
    json += (row == 0 ? "" : ",") + std::to_string(frameOfRow(song, row));
  return json + "]}";
}

// Playback of the latest version from a position, with the edits that
// reach it while it plays.
struct Playing {
  std::unique_ptr<live::LiveSession> session;
  std::unique_ptr<live::StudioCore> core;
};

// A lane on its way to the position playback starts at.
struct Starting {
  std::unique_ptr<live::Lane> lane;
  std::int32_t startBlock;
  std::optional<live::LoopRange> loop;
};

// The whole song as the terminal's render has it.
struct WaveRender {
  std::shared_ptr<const live::SongVersion> song;
  Synthesizer synthesizer;
  Sequencer sequencer;
  std::int32_t blocksRendered = 0;

  explicit WaveRender(std::shared_ptr<const live::SongVersion> version)
      : song(std::move(version)), synthesizer(song->image()), sequencer(synthesizer, 1) {}
};

std::vector<char> input;
std::string output;
song::MemorySourceFiles files;
std::shared_ptr<const live::SongVersion> latest;
std::int32_t versionsCompiled = 0;
std::optional<Starting> starting;
std::optional<Playing> playing;
std::unique_ptr<WaveRender> waveRender;
double nowMilliseconds = 0;

std::string inputText(std::uint32_t from, std::uint32_t bytes) { return std::string(input.data() + from, bytes); }

// Compiles the files; the output holds the diagnostics, and the timeline
// when the song compiled.
bool compileFiles() {
  song::Diagnostics diagnostics;
  std::optional<song::SongTables> tables = song::compileSongFolder(files, diagnostics);
  output = "{\"diagnostics\":" + diagnosticsJson(diagnostics);
  if (tables) {
    latest = std::make_shared<const live::SongVersion>(std::move(*tables), versionsCompiled++);
    output += ",\"version\":" + std::to_string(latest->number()) + ",\"timeline\":" + timelineJson(*latest);
  }
  output += "}";
  return tables.has_value();
}

}  // namespace
}  // namespace nightjar

using namespace nightjar;

// Room for `bytes` bytes of text from the worker.
extern "C" __attribute__((export_name("inputBuffer"))) char* inputBuffer(std::uint32_t bytes) {
  input.resize(bytes);
  return input.data();
}
extern "C" __attribute__((export_name("outputText"))) const char* outputText() { return output.data(); }
extern "C" __attribute__((export_name("outputBytes"))) std::uint32_t outputBytes() {
  return static_cast<std::uint32_t>(output.size());
}

// The input holds a file's path, then its text.
extern "C" __attribute__((export_name("setFile"))) void setFile(std::uint32_t pathBytes, std::uint32_t textBytes) {
  files.set(inputText(0, pathBytes), inputText(pathBytes, textBytes));
}

// Compiles the files as they are now; true when the song compiled. A
// session that plays takes the new version, stamped as saved at `savedMilliseconds`.
extern "C" __attribute__((export_name("compile"))) bool compile(double savedMilliseconds) {
  if (!compileFiles()) return false;
  if (playing) playing->core->edit(latest, static_cast<std::int64_t>(savedMilliseconds));
  return true;
}

// Plays the latest version from the start of an order position (that of
// a loop, when loopFirst is not -1): builds the instruments, then
// startPlaying() renders up to the position, so that the two can be timed
// apart. Returns the frame playback starts at.
extern "C" __attribute__((export_name("play"))) std::int32_t play(std::int32_t fromPosition, std::int32_t loopFirst,
                                                                  std::int32_t loopLast) {
  playing.reset();
  starting.reset();
  std::optional<live::LoopRange> loop;
  if (loopFirst != kNoLoop) loop = live::LoopRange{loopFirst, loopLast};
  const std::int32_t startBlock = latest->rowStartBlock(latest->firstRowOf(fromPosition));
  starting = Starting{std::make_unique<live::Lane>(latest, kAllInstruments), startBlock, loop};
  return startBlock * kBlockFrames;
}

extern "C" __attribute__((export_name("startPlaying"))) void startPlaying() {
  if (!starting) return;
  live::Lane& lane = *starting->lane;
  lane.renderUntil(starting->startBlock, [] { return false; });
  const live::PatchSeeds seeds = lane.patchSeeds();
  Playing next;
  next.session = std::make_unique<live::LiveSession>(std::move(starting->lane), kAllInstruments, starting->loop);
  // The worker plays between the studio's steps, so a loop's lane can
  // return to its start at each pass's end.
  next.core = std::make_unique<live::StudioCore>(
      *next.session, latest, seeds, [] { return static_cast<std::int64_t>(nowMilliseconds); },
      live::LoopLanes::ReturnedInPlace);
  playing = std::move(next);
  starting.reset();
}

extern "C" __attribute__((export_name("stop"))) void stop() {
  if (playing) playing->core->finish();
  playing.reset();
  starting.reset();
}

// Mixes the next block into pcmFrames; false once the song has ended.
extern "C" __attribute__((export_name("renderBlock"))) bool renderBlock() {
  if (!playing || !playing->session->keepRunning()) return false;
  playing->session->renderBlock(pcmFrames);
  return true;
}

// Whether the next block would be silence: the loop's pass has ended and the
// lane to jump back with is not parked yet.
extern "C" __attribute__((export_name("jumpPending"))) bool jumpPending() {
  return playing && playing->session->awaitsLoopStart();
}

// The frame of the next block to be mixed.
extern "C" __attribute__((export_name("playFrame"))) std::int32_t playFrame() {
  return playing ? playing->session->playBlock() * kBlockFrames : 0;
}

// One small piece of the studio's work: 0 when there is nothing to do, 1
// when there is more, 2 while it waits for playback to reach a block. The
// output then lists the edits heard since the last step.
extern "C" __attribute__((export_name("step"))) std::int32_t step(double now) {
  nowMilliseconds = now;
  if (!playing) return 0;
  const live::StudioStep state = playing->core->step();
  output = "[";
  for (const live::HeardEdit& heard : playing->core->takeHeard()) {
    const live::SongVersion& song = playing->core->latest();
    if (output.size() > 1) output += ",";
    output += "{\"version\":" + std::to_string(heard.version) + ",\"position\":" + std::to_string(heard.position) +
              ",\"row\":" + std::to_string(heard.row) + ",\"frame\":" + std::to_string(heard.block * kBlockFrames) +
              ",\"savedMilliseconds\":" + std::to_string(heard.savedMilliseconds) + ",\"instruments\":[";
    for (std::size_t i = 0; i < heard.instruments.size(); ++i)
      if (heard.instruments[i])
        output += (output.back() == '[' ? "" : ",") + jsonText(song.tables().instrumentNames[i]);
    output += "]}";
  }
  output += "]";
  return static_cast<std::int32_t>(state);
}

// The long step the next step takes: 0 none, 1 building a parked lane of
// every instrument, 2 a catch-up of the edited ones, 3 saving a parked
// lane's state at the loop's start, 4 returning a lane there.
extern "C" __attribute__((export_name("laneBuiltNext"))) std::int32_t laneBuiltNext() {
  return static_cast<std::int32_t>(playing ? playing->core->laneBuiltNext() : live::LaneBuild::None);
}

// The latest version, whole, for music.wav: waveBlock() renders block after block.
extern "C" __attribute__((export_name("waveStart"))) void waveStart() {
  waveRender = std::make_unique<WaveRender>(latest);
}
extern "C" __attribute__((export_name("waveBlock"))) bool waveBlock() {
  if (waveRender->blocksRendered == waveRender->sequencer.songBlocks()) return false;
  waveRender->sequencer.renderBlock(pcmFrames);
  waveRender->blocksRendered += 1;
  return true;
}

extern "C" __attribute__((export_name("songFrames"))) std::int32_t songFrames() {
  return latest ? songBlocks(latest->image()) * kBlockFrames : 0;
}
