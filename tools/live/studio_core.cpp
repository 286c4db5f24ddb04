#include "tools/live/studio_core.h"

#include <algorithm>

namespace nightjar::live {

namespace {
// How far ahead of the mixed block a caught-up lane aims, so that it is
// there before playback: about 140 ms.
constexpr std::int32_t kCatchUpMarginBlocks = 24;
}  // namespace

StudioCore::StudioCore(LiveSession& session, std::shared_ptr<const SongVersion> song, PatchSeeds seeds,
                       std::function<std::int64_t()> now)
    : session_(session), song_(std::move(song)), seeds_(seeds), now_(std::move(now)) {
  versions_.push_back(song_);
}

std::string StudioCore::instrumentList(const SongVersion& song, InstrumentSet instruments) {
  std::string text;
  for (std::size_t i = 0; i < instruments.size(); ++i)
    if (instruments[i]) text += (text.empty() ? "" : ", ") + song.tables().instrumentNames[i];
  return text;
}

void StudioCore::edit(std::shared_ptr<const SongVersion> next, std::int64_t savedMilliseconds) {
  pending_ = Pending{std::move(next), savedMilliseconds};
}

StudioStep StudioCore::step() {
  collectHeard();
  switch (job_) {
    case Job::BuildParked:
      lane_ = std::make_unique<Lane>(song_, session_.audible());
      job_ = Job::Parking;
      return StudioStep::Working;
    case Job::Parking: stepParking(); return StudioStep::Working;
    case Job::Rows: stepRows(); return job_ == Job::Rows ? StudioStep::Waiting : StudioStep::Working;
    case Job::BuildCatchUp: buildCatchUp(); return StudioStep::Working;
    case Job::CatchUp: stepCatchUp(); return StudioStep::Working;
    case Job::Offered: stepOffered(); return job_ == Job::Offered ? StudioStep::Waiting : StudioStep::Working;
    case Job::None: break;
  }
  takeRetired();
  if (startParking() || startCatchUpAfterJump()) return StudioStep::Working;
  if (!pending_) return StudioStep::Idle;
  Pending pending = std::move(*pending_);
  pending_.reset();
  startEdit(std::move(pending));
  return StudioStep::Working;
}

std::vector<HeardEdit> StudioCore::takeHeard() {
  std::vector<HeardEdit> heard;
  std::swap(heard, heard_);
  return heard;
}

void StudioCore::finish() {
  session_.park(nullptr);
  takeRetired();
  spare_.reset();
}

// The others are destroyed here, off the play thread.
void StudioCore::takeRetired() {
  for (std::unique_ptr<Lane>& lane : session_.takeRetired())
    if (spare_ == nullptr && lane->hasSavedStart() && lane->song().number() == song_->number())
      spare_ = std::move(lane);
}

// The lane that a jump to the loop's start plays on with: kept at the
// latest version, and rendered up to the loop only when no lane that has
// played a pass of that version can return there.
bool StudioCore::startParking() {
  const std::optional<LoopRange>& loop = session_.loop();
  if (!loop || session_.parkedVersion() == song_->number()) return false;
  if (spare_ != nullptr && spare_->song().number() == song_->number()) {
    spare_->returnToStart();
    session_.park(std::move(spare_));
    return true;
  }
  spare_.reset();
  job_ = Job::BuildParked;
  return true;
}

void StudioCore::stepParking() {
  if (const std::int32_t firstBlock = session_.loop()->firstBlock(lane_->song()); lane_->blocks() < firstBlock) {
    lane_->stepToward(firstBlock);
    return;
  }
  session_.park(std::move(lane_));
  job_ = Job::None;
}

// A jump taken before the parked lane had an edit brings the old version
// of the edited instruments back: they catch up again.
bool StudioCore::startCatchUpAfterJump() {
  const std::int32_t jumps = session_.jumps();
  if (jumps == jumpsSeen_) return false;
  jumpsSeen_ = jumps;
  InstrumentSet stale;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    stale[static_cast<std::size_t>(i)] = session_.audible()[static_cast<std::size_t>(i)] &&
                                         session_.playingVersion(i) < changedIn_[static_cast<std::size_t>(i)];
  if (stale.none()) return false;
  saved_ = now_();
  startCatchUp(song_, stale, false);
  return true;
}

void StudioCore::startEdit(Pending pending) {
  next_ = std::move(pending.song);
  saved_ = pending.savedMilliseconds;
  changes_ = findSongChanges(song_->image(), song_->rows(), next_->image(), next_->rows());
  const InstrumentSet audible = session_.audible();
  versions_.push_back(next_);
  rebuilt_ = changes_.rebuilt() & audible;
  const InstrumentSet rows = changes_.rowsOnly() & audible;
  if (rows.none()) {
    concludeEdit();
    return;
  }
  RowEdit edit{next_, rows, {}};
  firstRow_ = kSongRows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    firstRow_ = std::min(firstRow_, changes_.instruments[i].firstChangedRow);
    edit.firstChangedBlock[i] = next_->rowStartBlock(changes_.instruments[i].firstChangedRow);
  }
  session_.offerRows(std::move(edit));
  job_ = Job::Rows;
}

// Instruments that had rendered their first changed row already are
// rendered again from the start with those whose patch changed.
void StudioCore::stepRows() {
  const std::optional<RowEditResult> result = session_.rowResult();
  if (!result) return;
  if (result->applied.any())
    reports_.push_back({next_->number(), result->applied, next_->rowStartBlock(firstRow_), firstRow_, saved_});
  rebuilt_ |= result->tooLate;
  job_ = Job::None;
  concludeEdit();
}

void StudioCore::concludeEdit() {
  if (rebuilt_.any()) startCatchUp(next_, rebuilt_, true);
  for (std::size_t i = 0; i < changedIn_.size(); ++i)
    if (changes_.touched()[i]) changedIn_[i] = next_->number();
  song_ = std::move(next_);
}

void StudioCore::startCatchUp(std::shared_ptr<const SongVersion> next, InstrumentSet instruments, bool forEdit) {
  catchUpSong_ = std::move(next);
  catchUpInstruments_ = instruments;
  catchUpForEdit_ = forEdit;
  job_ = Job::BuildCatchUp;
}

// An edit that moves where an instrument's noise starts changes it too.
void StudioCore::buildCatchUp() {
  lane_ = std::make_unique<Lane>(catchUpSong_, catchUpInstruments_, &seeds_, session_.audible());
  const PatchSeeds seedsBefore = seeds_;
  seeds_ = lane_->patchSeeds();
  if (catchUpForEdit_)
    for (std::size_t i = 0; i < changedIn_.size(); ++i)
      if (seeds_[i] != seedsBefore[i]) changedIn_[i] = catchUpSong_->number();
  job_ = Job::CatchUp;
}

void StudioCore::stepCatchUp() {
  const SongVersion& song = lane_->song();
  const std::int32_t target =
      song.rowStartAtOrAfter(std::max(session_.playBlock() + kCatchUpMarginBlocks, lane_->blocks()));
  // Beyond the loop's end it would never be heard: the lane parked at the
  // loop's start brings the edit with the next pass.
  if (const std::optional<LoopRange>& loop = session_.loop(); loop && target >= loop->endBlock(song)) {
    const std::int32_t firstBlock = loop->firstBlock(song);
    reports_.push_back({song.number(), lane_->instruments(), firstBlock, song.rowAt(firstBlock), saved_});
    lane_.reset();
    job_ = Job::None;
    return;
  }
  if (lane_->blocks() < target) {
    lane_->stepToward(target);
    return;
  }
  offered_ = lane_->instruments();
  offerBlock_ = target;
  session_.offerLane(std::move(lane_));
  job_ = Job::Offered;
}

// A missed offer catches up further.
void StudioCore::stepOffered() {
  const OfferState state = session_.offerState();
  if (state == OfferState::Waiting) return;
  job_ = Job::None;
  if (state == OfferState::Adopted) {
    session_.takeBackOffer();
    reports_.push_back({catchUpSong_->number(), offered_, offerBlock_, catchUpSong_->rowAt(offerBlock_), saved_});
    return;
  }
  lane_ = session_.takeBackOffer();
  if (lane_ != nullptr) job_ = Job::CatchUp;
}

void StudioCore::collectHeard() {
  const std::int32_t playBlock = session_.playBlock();
  const SongVersion& song = *versions_.back();
  for (auto report = reports_.begin(); report != reports_.end();) {
    bool heard = playBlock > report->block;
    for (std::size_t i = 0; i < report->instruments.size(); ++i)
      if (report->instruments[i] && session_.playingVersion(static_cast<std::int32_t>(i)) < report->version)
        heard = false;
    if (!heard) {
      ++report;
      continue;
    }
    const std::int32_t position = song.positionOf(report->row);
    heard_.push_back({report->version, report->instruments, report->block, position,
                      report->row - song.firstRowOf(position), report->savedMilliseconds});
    report = reports_.erase(report);
  }
}

}  // namespace nightjar::live
