#include "tools/companion/live_play.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/audio_format.h"
#include "platform/audio_output.h"
#include "platform/sleep.h"
#include "platform/stop_signals.h"
#include "player/audio_stream.h"
#include "tools/companion/song_rendering.h"
#include "tools/live/lane.h"
#include "tools/live/live_session.h"
#include "tools/live/song_watcher.h"
#include "tools/live/studio.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::companion {

namespace {

constexpr int kFailureStatus = 1;
constexpr auto kStatusInterval = std::chrono::milliseconds(200);
constexpr unsigned kStreamPollMilliseconds = 1;
// The lead is short, so the ring need hold only a few seconds.
constexpr std::uint32_t kRingBytes = std::uint32_t{1} << 20;
constexpr double kBlocksPerSecond = static_cast<double>(kFramesPerSecond) / kBlockFrames;
// The sound system is asked to hold a part of the lead beyond the ring: an
// edit is heard the sooner, and a longer lead (as on a busy machine) buys the
// sound system more time too, up to what the player asks for.
constexpr double kOutputLatencyPartOfLead = 0.5;
constexpr double kShortestOutputLatencySeconds = 0.02;

double outputLatencySeconds(const PlayRequest& request) {
  return std::clamp(kOutputLatencyPartOfLead * request.leadMilliseconds / 1000.0, kShortestOutputLatencySeconds,
                    kPlayerOutputLatencySeconds);
}

// A sound output that starts takes its whole buffer from the ring at once:
// twice what it holds is there for it beyond the lead before playback starts.
std::uint32_t startBytes(const AudioDevice& device) {
  const auto frames = static_cast<std::uint32_t>(2.0 * device.outputLatencySeconds() * kFramesPerSecond);
  return frames * kBytesPerFrame;
}

// A block written into the ring is heard after the lead and what the sound
// system holds beyond it.
std::chrono::milliseconds soundDelay(const PlayRequest& request, const AudioDevice& device) {
  return std::chrono::milliseconds(request.leadMilliseconds +
                                   static_cast<std::int64_t>(device.outputLatencySeconds() * 1000.0));
}

// Standard error shared by the status line and the lines of the studio's
// thread: a line is printed above the status, which is redrawn after it.
class Terminal {
 public:
  Terminal() : interactive_(isatty(STDERR_FILENO) == 1) {}
  ~Terminal() { close(); }

  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "%s%s\n%s", interactive_ && !status_.empty() ? "\r\x1b[K" : "", text.c_str(),
                 interactive_ ? status_.c_str() : "");
    std::fflush(stderr);
  }
  void status(std::string text) {
    if (!interactive_) return;
    std::lock_guard lock(mutex_);
    status_ = std::move(text);
    std::fprintf(stderr, "\r\x1b[K%s", status_.c_str());
    std::fflush(stderr);
  }
  // Leaves the cursor on a line of its own after the status.
  void close() {
    std::lock_guard lock(mutex_);
    if (interactive_ && !status_.empty()) std::fputc('\n', stderr);
    status_.clear();
  }

 private:
  std::mutex mutex_;
  bool interactive_;
  std::string status_;
};

std::string statusText(const live::LiveSession& session) {
  const live::SongVersion& song = session.song();
  const std::int32_t row = std::max(session.rowCounter(), 0);
  const std::int32_t position = song.positionOf(row);
  const double seconds = session.playBlock() / kBlocksPerSecond;
  char head[96];
  std::snprintf(head, sizeof head, "position %2d row %2d  %d:%04.1f  ", position, row - song.firstRowOf(position),
                static_cast<int>(seconds / 60), seconds - 60 * static_cast<int>(seconds / 60));
  std::string text = head;
  if (const std::string section = song.sectionAt(row); !section.empty()) text += section + "  ";
  std::string sounding;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    if (session.instrumentSounding(i))
      sounding += (sounding.empty() ? "" : " ") + song.tables().instrumentNames[static_cast<std::size_t>(i)];
  return text + (sounding.empty() ? "-" : sounding);
}

bool parseInstruments(const std::vector<std::string>& items, const song::SongTables& tables, InstrumentSet& set) {
  for (const std::string& item : items) {
    std::size_t start = 0;
    while (start <= item.size()) {
      const std::size_t comma = std::min(item.find(',', start), item.size());
      const std::string name = item.substr(start, comma - start);
      std::optional<std::size_t> found;
      for (std::size_t i = 0; i < tables.instrumentNames.size(); ++i)
        if (tables.instrumentNames[i] == name) found = i;
      if (const std::optional<long long> number = song::parseInteger(name);
          !found && number && *number >= 0 && *number < kInstrumentCount)
        found = static_cast<std::size_t>(*number);
      if (!found) {
        std::fprintf(stderr, "nightjar-tool: the song has no instrument '%s'\n", name.c_str());
        return false;
      }
      set.set(*found);
      start = comma + 1;
    }
  }
  return true;
}

bool parseLoop(const std::string& text, std::int32_t& first, std::int32_t& last) {
  const std::size_t dash = text.find('-');
  const std::optional<long long> a = song::parseInteger(text.substr(0, dash));
  const std::optional<long long> b = dash == std::string::npos ? a : song::parseInteger(text.substr(dash + 1));
  if (!a || !b || *a < 0 || *b < *a || *b >= kOrderPositions) return false;
  first = static_cast<std::int32_t>(*a);
  last = static_cast<std::int32_t>(*b);
  return true;
}

}  // namespace

int playSong(const PlayRequest& request) {
  live::SongWatcher watcher(request.folder);
  std::vector<std::string> errors;
  std::optional<song::SongTables> tables = watcher.compile(errors);
  for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
  if (!tables) {
    std::fprintf(stderr, "nightjar-tool: the song in %s has %zu error(s)\n", request.folder.c_str(), errors.size());
    return kFailureStatus;
  }

  InstrumentSet audible;
  if (!parseInstruments(request.solo, *tables, audible)) return kFailureStatus;
  if (audible.none()) audible = kAllInstruments;
  InstrumentSet muted;
  if (!parseInstruments(request.mute, *tables, muted)) return kFailureStatus;
  audible &= ~muted;
  if (audible.none()) {
    std::fprintf(stderr, "nightjar-tool: every instrument is muted\n");
    return kFailureStatus;
  }

  auto song = std::make_shared<const live::SongVersion>(std::move(*tables), 0);
  std::optional<live::LoopRange> loop;
  std::int32_t startPosition = request.fromPosition.value_or(0);
  if (request.loop) {
    std::int32_t first = 0, last = 0;
    if (!parseLoop(*request.loop, first, last)) {
      std::fprintf(stderr, "nightjar-tool: the loop '%s' is not FIRST-LAST, two order positions 0 .. %d\n",
                   request.loop->c_str(), kOrderPositions - 1);
      return kFailureStatus;
    }
    if (!request.fromPosition) startPosition = first;
    if (startPosition < first || startPosition > last) {
      std::fprintf(stderr, "nightjar-tool: --from %d lies outside the loop %d-%d\n", startPosition, first, last);
      return kFailureStatus;
    }
    loop = live::LoopRange{first, last};
  }

  catchStopSignals();
  std::string reason;
  std::unique_ptr<AudioDevice> device = openAudioDevice(kRingBytes, outputLatencySeconds(request), reason);
  if (device == nullptr) {
    std::fprintf(stderr, "nightjar-tool: cannot open the sound output: %s\n", reason.c_str());
    return kFailureStatus;
  }

  // Every instrument in the state a full render has at the start position,
  // and for a loop a second lane parked at its start, so that the first
  // jump does not wait for one.
  auto lane = std::make_unique<live::Lane>(song, audible);
  const live::PatchSeeds seeds = lane->patchSeeds();
  std::unique_ptr<live::Lane> parked;
  {
    const std::int32_t startBlock = song->rowStartBlock(song->firstRowOf(startPosition));
    const std::int32_t loopStart = loop ? loop->firstBlock(*song) : 0;
    const std::int32_t total = startBlock + loopStart;
    Progress progress("position " + std::to_string(startPosition));
    if (!lane->renderUntil(startBlock, [&] {
          progress.update(lane->blocks(), total);
          return stopRequested();
        }))
      return stoppedExitStatus();
    if (loop) {
      parked = std::make_unique<live::Lane>(song, audible);
      if (!parked->renderUntil(loopStart, [&] {
            progress.update(startBlock + parked->blocks(), total);
            return stopRequested();
          }))
        return stoppedExitStatus();
    }
  }

  Terminal terminal;
  const auto leadBytes =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(request.leadMilliseconds) * kBytesPerSecond / 1000);
  live::LiveSession session(std::move(lane), audible, loop);
  session.park(std::move(parked));
  std::optional<live::SongWatcher> edits;
  if (request.watch) edits.emplace(std::move(watcher));
  live::Studio studio(
      session, song, seeds,
      {std::move(edits), soundDelay(request, *device), [&terminal](const std::string& text) { terminal.line(text); }});

  AudioStream stream(*device, session, stopRequested);
  bool deviceKept = stream.streamAhead(leadBytes + startBytes(*device));
  if (deviceKept && !stopRequested() && !device->play()) {
    std::fprintf(stderr, "nightjar-tool: cannot start playback: %s\n", device->failureReason().c_str());
    return kFailureStatus;
  }
  auto nextStatus = std::chrono::steady_clock::now();
  std::int32_t silentJumps = 0;
  while (deviceKept && !stopRequested() && session.keepRunning()) {
    sleepMilliseconds(kStreamPollMilliseconds);
    deviceKept = stream.streamAhead(leadBytes);
    if (std::chrono::steady_clock::now() < nextStatus) continue;
    terminal.status(statusText(session));
    nextStatus += kStatusInterval;
    if (session.missedJumps() != silentJumps) {
      silentJumps = session.missedJumps();
      terminal.line("the loop's start was not rendered in time: " + std::to_string(silentJumps) +
                    " block(s) of silence so far");
    }
  }
  if (deviceKept && !stopRequested()) {
    const AudioStream::DrainEnd end = stream.drain();
    deviceKept = end == AudioStream::DrainEnd::played || end == AudioStream::DrainEnd::stopRequested;
  }
  terminal.close();
  if (stopRequested()) {
    // Closing the device silences it before the studio finishes its job.
    device.reset();
    return stoppedExitStatus();
  }
  if (!deviceKept) {
    std::fprintf(stderr, "nightjar-tool: the sound output was lost: %s\n", device->failureReason().c_str());
    return kFailureStatus;
  }
  device->finish();
  return 0;
}

}  // namespace nightjar::companion
