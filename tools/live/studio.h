// The session's second thread: renders beside playback what the play side
// will need (the lane parked at the loop's start, and instruments of an
// edited song caught up from the start), watches the song folder, and says
// when each edit is heard.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/live/lane.h"
#include "tools/live/live_session.h"
#include "tools/live/song_changes.h"
#include "tools/live/song_version.h"
#include "tools/live/song_watcher.h"

namespace nightjar::live {

struct StudioOptions {
  // The song folder's watcher, made before the version being played was
  // compiled, so that no edit since then goes unnoticed; none: no edits.
  std::optional<SongWatcher> watcher;
  // How long after it is written into the sound output's ring a block is heard.
  std::chrono::milliseconds soundDelay{0};
  // Each line to tell the user: compile errors and applied edits.
  std::function<void(const std::string&)> report;
};

class Studio {
 public:
  // `song` is the version that `session` plays, with the patch seeds its lane was built with.
  Studio(LiveSession& session, std::shared_ptr<const SongVersion> song, PatchSeeds seeds, StudioOptions options);
  // Stops the thread and destroys what it holds.
  ~Studio();
  Studio(const Studio&) = delete;
  Studio& operator=(const Studio&) = delete;

 private:
  // An applied edit, reported once the play side plays it from `block` on.
  struct PendingReport {
    std::int32_t version;
    InstrumentSet instruments;
    std::int32_t block;
    std::int32_t row;  // the row that starts in `block`
    std::chrono::system_clock::time_point saved;
  };

  void run();
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }
  void pause();
  void destroyRetired();
  void keepParkedLaneCurrent();
  void takeEdit();
  void catchUpAfterJump();
  void applyEdit(std::shared_ptr<const SongVersion> next, std::chrono::system_clock::time_point saved);
  InstrumentSet swapRows(const std::shared_ptr<const SongVersion>& next, const SongChanges& changes, InstrumentSet rows,
                         std::chrono::system_clock::time_point saved);
  void catchUp(const std::shared_ptr<const SongVersion>& next, InstrumentSet instruments,
               std::chrono::system_clock::time_point saved);
  void reportHeard();

  LiveSession& session_;
  std::shared_ptr<const SongVersion> song_;
  PatchSeeds seeds_;
  // The version in which each instrument last changed.
  std::array<std::int32_t, kInstrumentCount> changedIn_{};
  std::int32_t jumpsSeen_ = 0;
  StudioOptions options_;
  // Lanes may still read the rows of any version the session has played.
  std::vector<std::shared_ptr<const SongVersion>> versions_;
  std::vector<PendingReport> reports_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace nightjar::live
