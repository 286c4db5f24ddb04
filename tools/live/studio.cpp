#include "tools/live/studio.h"

#include <algorithm>

#include "platform/sleep.h"

namespace nightjar::live {

namespace {
// How often the folder is looked at, and the studio's pause between jobs.
constexpr unsigned kPauseMilliseconds = 20;
constexpr unsigned kPollMilliseconds = 1;
// How far ahead of the mixed block a caught-up lane aims, so that it is
// there before playback: about 140 ms.
constexpr std::int32_t kCatchUpMarginBlocks = 24;

std::string instrumentList(const SongVersion& song, InstrumentSet instruments) {
  std::string text;
  for (std::size_t i = 0; i < instruments.size(); ++i)
    if (instruments[i]) text += (text.empty() ? "" : ", ") + song.tables().instrumentNames[i];
  return text;
}
}  // namespace

Studio::Studio(LiveSession& session, std::shared_ptr<const SongVersion> song, PatchSeeds seeds, StudioOptions options)
    : session_(session), song_(std::move(song)), seeds_(seeds), options_(std::move(options)) {
  versions_.push_back(song_);
  thread_ = std::thread([this] { run(); });
}

Studio::~Studio() {
  stopping_.store(true, std::memory_order_release);
  thread_.join();
}

void Studio::pause() { sleepMilliseconds(kPauseMilliseconds); }

void Studio::run() {
  while (!stopping()) {
    destroyRetired();
    keepParkedLaneCurrent();
    catchUpAfterJump();
    takeEdit();
    reportHeard();
    pause();
  }
  session_.park(nullptr);
  destroyRetired();
}

void Studio::destroyRetired() { session_.takeRetired().clear(); }

void Studio::keepParkedLaneCurrent() {
  const std::optional<LoopRange>& loop = session_.loop();
  if (!loop || session_.parkedVersion() == song_->number()) return;
  auto lane = std::make_unique<Lane>(song_, session_.audible());
  if (lane->renderUntil(loop->firstBlock, [this] { return stopping(); })) session_.park(std::move(lane));
}

// A jump taken before the parked lane had an edit brings the old version
// of the edited instruments back: they catch up again.
void Studio::catchUpAfterJump() {
  const std::int32_t jumps = session_.jumps();
  if (jumps == jumpsSeen_) return;
  jumpsSeen_ = jumps;
  InstrumentSet stale;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    stale[static_cast<std::size_t>(i)] = session_.audible()[static_cast<std::size_t>(i)] &&
                                         session_.playingVersion(i) < changedIn_[static_cast<std::size_t>(i)];
  if (stale.any()) catchUp(song_, stale, std::chrono::system_clock::now());
}

void Studio::takeEdit() {
  if (!options_.watcher || !options_.watcher->changed()) return;
  std::vector<std::string> errors;
  std::optional<song::SongTables> tables = options_.watcher->compile(errors);
  for (const std::string& line : errors) options_.report(line);
  if (!tables) {
    options_.report("the song has " + std::to_string(errors.size()) + " error(s); the music goes on unchanged");
    return;
  }
  applyEdit(std::make_shared<const SongVersion>(std::move(*tables), song_->number() + 1),
            options_.watcher->lastWrite());
}

void Studio::applyEdit(std::shared_ptr<const SongVersion> next, std::chrono::system_clock::time_point saved) {
  const SongChanges changes = findSongChanges(song_->image(), song_->rows(), next->image(), next->rows());
  const InstrumentSet audible = session_.audible();
  const PatchSeeds seedsBefore = seeds_;
  versions_.push_back(next);
  InstrumentSet rebuilt = changes.rebuilt() & audible;
  if (const InstrumentSet rows = changes.rowsOnly() & audible; rows.any())
    rebuilt |= swapRows(next, changes, rows, saved);
  if (rebuilt.any()) catchUp(next, rebuilt, saved);
  for (std::size_t i = 0; i < changedIn_.size(); ++i)
    if (changes.touched()[i] || seeds_[i] != seedsBefore[i]) changedIn_[i] = next->number();
  song_ = std::move(next);
}

// Returns the instruments that had rendered their first changed row already.
InstrumentSet Studio::swapRows(const std::shared_ptr<const SongVersion>& next, const SongChanges& changes,
                               InstrumentSet rows, std::chrono::system_clock::time_point saved) {
  RowEdit edit{next, rows, {}};
  std::int32_t firstRow = kSongRows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    firstRow = std::min(firstRow, changes.instruments[i].firstChangedRow);
    edit.firstChangedBlock[i] = next->rowStartBlock(changes.instruments[i].firstChangedRow);
  }
  session_.offerRows(std::move(edit));
  std::optional<RowEditResult> result;
  while (!(result = session_.rowResult()) && !stopping()) sleepMilliseconds(kPollMilliseconds);
  if (!result) return {};
  if (result->applied.any())
    reports_.push_back({next->number(), result->applied, next->rowStartBlock(firstRow), firstRow, saved});
  return result->tooLate;
}

void Studio::catchUp(const std::shared_ptr<const SongVersion>& next, InstrumentSet instruments,
                     std::chrono::system_clock::time_point saved) {
  auto lane = std::make_unique<Lane>(next, instruments, &seeds_, session_.audible());
  seeds_ = lane->patchSeeds();
  const std::optional<LoopRange>& loop = session_.loop();
  while (!stopping()) {
    const std::int32_t target =
        next->rowStartAtOrAfter(std::max(session_.playBlock() + kCatchUpMarginBlocks, lane->blocks()));
    // Beyond the loop's end it would never be heard: the lane parked at
    // the loop's start brings the edit with the next pass.
    if (loop && target >= loop->endBlock) {
      reports_.push_back({next->number(), lane->instruments(), loop->firstBlock, next->rowAt(loop->firstBlock), saved});
      return;
    }
    if (lane->blocks() < target) {
      lane->advance();
      continue;
    }
    const InstrumentSet caughtUp = lane->instruments();
    session_.offerLane(std::move(lane));
    OfferState state;
    while ((state = session_.offerState()) == OfferState::Waiting && !stopping()) sleepMilliseconds(kPollMilliseconds);
    if (state == OfferState::Adopted) {
      session_.takeBackOffer();
      reports_.push_back({next->number(), caughtUp, target, next->rowAt(target), saved});
      return;
    }
    lane = session_.takeBackOffer();
    if (lane == nullptr) return;
  }
}

void Studio::reportHeard() {
  const std::int32_t playBlock = session_.playBlock();
  for (auto report = reports_.begin(); report != reports_.end();) {
    bool heard = playBlock > report->block;
    for (std::size_t i = 0; i < report->instruments.size(); ++i)
      if (report->instruments[i] && session_.playingVersion(static_cast<std::int32_t>(i)) < report->version)
        heard = false;
    if (!heard) {
      ++report;
      continue;
    }
    const SongVersion& song = *versions_.back();
    const auto sounding = std::chrono::system_clock::now() + options_.soundDelay;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sounding - report->saved).count();
    const std::int32_t position = song.positionOf(report->row);
    options_.report("heard from position " + std::to_string(position) + " row " +
                    std::to_string(report->row - song.firstRowOf(position)) + ": instruments " +
                    instrumentList(song, report->instruments) + " (" + std::to_string(milliseconds) +
                    " ms after the save)");
    report = reports_.erase(report);
  }
}

}  // namespace nightjar::live
