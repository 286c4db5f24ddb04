/*
 * Runs StudioCore on a thread of its own. Each turn takes one step and reports the edits heard;
 * when the core is idle, it checks the folder for an edit to compile and hand in. While waiting on
 * the play side it polls every millisecond, and when idle every ten. The destructor raises
 * stopping_ and joins, and the thread calls finish on its way out.
 */
#include "tools/live/studio.h"

#include "platform/sleep.h"

namespace nightjar::live {

namespace {
// The pause between looks at the folder when there is nothing to do, and
// between looks at the play side while waiting for it.
constexpr unsigned kPauseMilliseconds = 10;
constexpr unsigned kPollMilliseconds = 1;

std::int64_t millisecondsOf(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}
}  // namespace

Studio::Studio(LiveSession& session, std::shared_ptr<const SongVersion> song, PatchSeeds seeds, StudioOptions options)
    : options_(std::move(options)),
      core_(session, std::move(song), seeds, [] { return millisecondsOf(std::chrono::system_clock::now()); }) {
  // thread_ is declared last, so options_ and core_ exist before run starts.
  thread_ = std::thread([this] { run(); });
}

Studio::~Studio() {
  stopping_.store(true, std::memory_order_release);
  thread_.join();
}

void Studio::run() {
  while (!stopping()) {
    const StudioStep step = core_.step();
    reportHeard();
    if (step == StudioStep::Working) continue;
    if (step == StudioStep::Waiting) {
      sleepMilliseconds(kPollMilliseconds);
      continue;
    }
    // After an edit is handed in the loop runs again at once, so the next step starts it.
    if (!takeEdit()) sleepMilliseconds(kPauseMilliseconds);
  }
  core_.finish();
}

bool Studio::takeEdit() {
  // changed() updates the snapshot even when the compile then fails, so a broken song is not
  // compiled again until another write.
  if (!options_.watcher || !options_.watcher->changed()) return false;
  std::vector<std::string> errors;
  std::optional<song::SongTables> tables = options_.watcher->compile(errors);
  for (const std::string& line : errors) options_.report(line);
  if (!tables) {
    options_.report("the song has " + std::to_string(errors.size()) + " error(s); the music goes on unchanged");
    return false;
  }
  // latestVersion counts a pending version, so an edit replacing one not yet started still gets a
  // new number.
  core_.edit(std::make_shared<const SongVersion>(std::move(*tables), core_.latestVersion() + 1),
             millisecondsOf(options_.watcher->lastWrite()));
  return true;
}

void Studio::reportHeard() {
  for (const HeardEdit& heard : core_.takeHeard()) {
    // Example: saved at 1000 ms, reported at 1200 ms with a 50 ms sound delay gives 250 ms after
    // the save.
    const auto sounding = std::chrono::system_clock::now() + options_.soundDelay;
    options_.report("heard from position " + std::to_string(heard.position) + " row " + std::to_string(heard.row) +
                    ": instruments " + StudioCore::instrumentList(core_.latest(), heard.instruments) + " (" +
                    std::to_string(millisecondsOf(sounding) - heard.savedMilliseconds) + " ms after the save)");
  }
}

}  // namespace nightjar::live
