/*
 * Mixes the lanes of a live session into the blocks it plays, while another thread hands in edits
 * without ever making the play thread wait. renderBlock, on the play thread, jumps back to a
 * parked loop lane when a pass has ended, takes pending messages, advances every lane by one
 * block, and sums each instrument from the lane that source_ names for it. The other side posts a
 * parked lane, a row edit or a new lane under messages_, and the play thread only try-locks it, so
 * a busy lock delays an edit by a block. Lanes that leave play move to retired_, which has room
 * reserved, and come back out through takeRetired, so the play thread never frees them.
 */
#include "tools/live/live_session.h"

#include <cstring>

namespace nightjar::live {

namespace {
// Room for the lanes that edits can leave playing side by side, so that
// taking one in never allocates on the play thread.
constexpr std::size_t kLaneRoom = 2 * kInstrumentCount + 2;
}  // namespace

LiveSession::LiveSession(std::unique_ptr<Lane> first, InstrumentSet audible, std::optional<LoopRange> loop)
    : audible_(audible), loop_(loop), block_(first->blocks()) {
  // Only a session that starts exactly at the loop's first block saves its instruments there, so
  // that its pass can be played again from that saved state.
  if (loop_ && block_ == loop_->firstBlock(first->song())) first->saveStart();
  first->startPlaying();
  lanes_.reserve(kLaneRoom);
  retired_.reserve(kLaneRoom);
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    versions_[static_cast<std::size_t>(i)].store(first->song().number(), std::memory_order_relaxed);
    if (audible_[static_cast<std::size_t>(i)]) source_[static_cast<std::size_t>(i)] = first.get();
  }
  playBlock_.store(block_, std::memory_order_release);
  lanes_.push_back(std::move(first));
}

LiveSession::~LiveSession() = default;

bool LiveSession::instrumentSounding(std::int32_t i) const {
  const Lane* lane = source_[static_cast<std::size_t>(i)];
  // sequencer() may be called here because every lane that reaches source_ has been started,
  // whether by the constructor, park or offerLane.
  return lane != nullptr && lane->sequencer().instrumentActive(i);
}

bool LiveSession::keepRunning() const {
  // A looping session never ends by itself; otherwise it lasts as long as any lane's sequencer
  // still runs.
  if (loop_) return true;
  for (const auto& lane : lanes_)
    if (lane->sequencer().keepRunning()) return true;
  return false;
}

void LiveSession::play(Lane& lane, std::int32_t i) {
  source_[static_cast<std::size_t>(i)] = &lane;
  versions_[static_cast<std::size_t>(i)].store(lane.song().number(), std::memory_order_release);
}

void LiveSession::renderBlock(std::int16_t* frames) {
  if (passEnded()) {
    jumpToLoopStart();
    // The jump fails when the lock is busy or nothing is parked, so the check is repeated on the
    // next block.
    if (passEnded()) {
      // Nothing to jump to yet: silence rather than a wrong note.
      std::memset(frames, 0, sizeof(std::int16_t) * 2 * kBlockFrames);
      missedJumps_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  takeMessages();
  // Every lane advances, audible or not, so that all of them stay at block_; an offer can only be
  // adopted at that block.
  for (const auto& lane : lanes_) lane->advance();
  // The same sums in the same order as the sequencer's own mix.
  bus_.clear();
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    const Lane* lane = source_[static_cast<std::size_t>(i)];
    if (lane != nullptr) lane->sequencer().instrumentOutput(i).addTo(bus_);
  }
  convertToPcm16(bus_, frames);
  block_ += 1;
  playBlock_.store(block_, std::memory_order_release);
}

void LiveSession::jumpToLoopStart() {
  // With the lock busy, the pass stays ended and the jump is retried on the next block.
  std::unique_lock lock(messages_, std::try_to_lock);
  if (!lock || parked_ == nullptr) return;
  for (auto& lane : lanes_) retired_.push_back(std::move(lane));
  lanes_.clear();
  lanes_.push_back(std::move(parked_));
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    if (audible_[static_cast<std::size_t>(i)]) play(*lanes_.front(), i);
  block_ = lanes_.front()->blocks();
  playBlock_.store(block_, std::memory_order_release);
  // The count lets the other thread see that a jump has happened.
  jumps_.fetch_add(1, std::memory_order_release);
}

void LiveSession::takeMessages() {
  std::unique_lock lock(messages_, std::try_to_lock);
  if (!lock) return;
  if (rowEdit_) swapRows();
  if (offerState_ == OfferState::Waiting) adoptOffer();
  retireUnused();
}

void LiveSession::swapRows() {
  RowEdit& edit = *rowEdit_;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!edit.instruments[slot]) continue;
    Lane* lane = source_[slot];
    const Sequencer::RowSwap swap =
        lane == nullptr ? Sequencer::RowSwap::Done
                        : lane->sequencer().swapRows(i, edit.song->rows(), edit.firstChangedBlock[slot]);
    // A busy instrument stays in the edit and is retried on the next block.
    if (swap == Sequencer::RowSwap::Busy) continue;
    edit.instruments.reset(slot);
    if (swap == Sequencer::RowSwap::TooLate) {
      rowProgress_.tooLate.set(slot);
    } else {
      rowProgress_.applied.set(slot);
      versions_[slot].store(edit.song->number(), std::memory_order_release);
    }
  }
  if (edit.instruments.none()) {
    // A result is published only once every instrument is either applied or too late.
    rowResult_ = rowProgress_;
    rowEdit_.reset();
  }
}

void LiveSession::adoptOffer() {
  // An offer that stands behind playback can never catch up, since it does not advance before it
  // is adopted. One that stands ahead waits: an offer at block 100 with block_ at 98 is adopted
  // two blocks later.
  if (offer_->blocks() < block_) {
    offerState_ = OfferState::Missed;
    return;
  }
  if (offer_->blocks() > block_) return;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    if (!offer_->instruments()[slot]) continue;
    // The old lane stops rendering the instrument, and if it is left with none, retireUnused
    // removes it.
    if (source_[slot] != nullptr) source_[slot]->release(i);
    play(*offer_, i);
  }
  lanes_.push_back(std::move(offer_));
  offerState_ = OfferState::Adopted;
}

void LiveSession::retireUnused() {
  for (std::size_t k = 0; k < lanes_.size();) {
    // At least one lane always stays, so advance and keepRunning have one to work on.
    if (lanes_[k]->empty() && lanes_.size() > 1) {
      retired_.push_back(std::move(lanes_[k]));
      lanes_.erase(lanes_.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      ++k;
    }
  }
}

std::unique_ptr<Lane> LiveSession::park(std::unique_ptr<Lane> lane) {
  if (lane != nullptr) {
    // A lane that already has a saved start keeps that start.
    if (!lane->hasSavedStart()) lane->saveStart();
    lane->startPlaying();
  }
  std::lock_guard lock(messages_);
  // The previously parked lane goes back to the caller, so it is freed off the play thread.
  std::swap(parked_, lane);
  return lane;
}

std::int32_t LiveSession::parkedVersion() {
  std::lock_guard lock(messages_);
  return parked_ == nullptr ? -1 : parked_->song().number();
}

void LiveSession::offerRows(RowEdit edit) {
  std::lock_guard lock(messages_);
  rowEdit_ = std::move(edit);
  // A new edit replaces any pending one, and its progress starts from nothing.
  rowProgress_ = {};
  rowResult_.reset();
}

std::optional<RowEditResult> LiveSession::rowResult() {
  std::lock_guard lock(messages_);
  std::optional<RowEditResult> result = rowResult_;
  rowResult_.reset();
  return result;
}

void LiveSession::offerLane(std::unique_ptr<Lane> lane) {
  // The sequencer is built here, outside the lock, so that the play thread never builds one.
  lane->startPlaying();
  std::lock_guard lock(messages_);
  offer_ = std::move(lane);
  offerState_ = OfferState::Waiting;
}

OfferState LiveSession::offerState() {
  std::lock_guard lock(messages_);
  return offerState_;
}

std::unique_ptr<Lane> LiveSession::takeBackOffer() {
  std::lock_guard lock(messages_);
  offerState_ = OfferState::None;
  return std::move(offer_);
}

std::vector<std::unique_ptr<Lane>> LiveSession::takeRetired() {
  std::vector<std::unique_ptr<Lane>> lanes;
  // Reserving before the swap leaves retired_ with room for kLaneRoom lanes, so the play thread
  // can push to it without allocating.
  lanes.reserve(kLaneRoom);
  std::lock_guard lock(messages_);
  std::swap(lanes, retired_);
  return lanes;
}

}  // namespace nightjar::live
