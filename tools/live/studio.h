// The session's second thread: watches the song folder, drives the studio's
// work beside playback, and says when each edit is heard.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tools/live/lane.h"
#include "tools/live/live_session.h"
#include "tools/live/song_version.h"
#include "tools/live/song_watcher.h"
#include "tools/live/studio_core.h"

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
  void run();
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }
  // True when the folder held an edit that compiled.
  bool takeEdit();
  void reportHeard();

  StudioOptions options_;
  StudioCore core_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace nightjar::live
