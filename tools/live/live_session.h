// The play side of a live session: mixes the audible instruments, each from
// the lane that holds its current version, and takes lanes and new rows from
// the thread that renders them beside playback (the studio), at block
// boundaries, without ever waiting for it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/signal_block.h"
#include "player/block_source.h"
#include "tools/live/lane.h"

namespace nightjar::live {

// Order positions firstPosition .. lastPosition, played again and again.
// Where they lie in blocks follows the tempo of the version that plays them,
// which an edit may change.
struct LoopRange {
  std::int32_t firstPosition;
  std::int32_t lastPosition;

  std::int32_t firstBlock(const SongVersion& song) const { return song.rowStartBlock(song.firstRowOf(firstPosition)); }
  std::int32_t endBlock(const SongVersion& song) const { return song.rowStartBlock(song.firstRowOf(lastPosition + 1)); }
};

// New rows for some instruments, each from the block its rows first differ in.
struct RowEdit {
  std::shared_ptr<const SongVersion> song;
  InstrumentSet instruments;
  std::array<std::int32_t, kInstrumentCount> firstChangedBlock{};
};

struct RowEditResult {
  InstrumentSet applied;
  InstrumentSet tooLate;  // rendered past their first changed block already
};

enum class OfferState { None, Waiting, Adopted, Missed };

class LiveSession final : public BlockSource {
 public:
  // `first` holds every audible instrument and is where playback starts;
  // started at the loop's start, its state there is saved.
  LiveSession(std::unique_ptr<Lane> first, InstrumentSet audible, std::optional<LoopRange> loop);
  ~LiveSession() override;
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // The play thread's side.
  void renderBlock(std::int16_t* frames) override;
  bool keepRunning() const override;
  // The song version that the row counter and the sections are read from.
  const SongVersion& song() const { return lanes_.front()->song(); }
  std::int32_t rowCounter() const { return lanes_.front()->sequencer().rowCounter(); }
  bool instrumentSounding(std::int32_t i) const;
  // The loop's pass has ended and no lane is parked to jump back with: the
  // next block would be silence.
  bool awaitsLoopStart() { return passEnded() && parkedVersion() < 0; }

  // Any thread.
  InstrumentSet audible() const { return audible_; }
  const std::optional<LoopRange>& loop() const { return loop_; }
  // The next block to be mixed.
  std::int32_t playBlock() const { return playBlock_.load(std::memory_order_acquire); }
  // The version that instrument i plays now.
  std::int32_t playingVersion(std::int32_t i) const {
    return versions_[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
  }
  // Jumps to the loop's start so far.
  std::int32_t jumps() const { return jumps_.load(std::memory_order_acquire); }
  // Blocks of silence played because the lane for the loop's start was not ready.
  std::int32_t missedJumps() const { return missedJumps_.load(std::memory_order_relaxed); }

  // The studio's side. A lane to jump to at the loop's end, rendered up to
  // its start, where its state is saved (see Lane::saveStart) unless it has
  // been already; returns the one it replaces.
  std::unique_ptr<Lane> park(std::unique_ptr<Lane> lane);
  // The version of the parked lane, or -1 when there is none.
  std::int32_t parkedVersion();
  // Rows to swap in; its result comes once every instrument is done with.
  void offerRows(RowEdit edit);
  std::optional<RowEditResult> rowResult();
  // A lane to be adopted for its instruments when playback reaches the
  // block it has rendered up to; missed when playback has gone past it.
  void offerLane(std::unique_ptr<Lane> lane);
  OfferState offerState();
  std::unique_ptr<Lane> takeBackOffer();
  // Lanes no longer played, to be destroyed off the play thread.
  std::vector<std::unique_ptr<Lane>> takeRetired();

 private:
  bool passEnded() const { return loop_ && block_ >= loop_->endBlock(song()); }
  void jumpToLoopStart();
  void takeMessages();
  void swapRows();
  void adoptOffer();
  void retireUnused();
  void play(Lane& lane, std::int32_t i);

  const InstrumentSet audible_;
  const std::optional<LoopRange> loop_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::array<Lane*, kInstrumentCount> source_{};
  std::int32_t block_ = 0;
  SignalBlock bus_{2, kBlockFrames};

  std::atomic<std::int32_t> playBlock_{0};
  std::array<std::atomic<std::int32_t>, kInstrumentCount> versions_;
  std::atomic<std::int32_t> jumps_{0};
  std::atomic<std::int32_t> missedJumps_{0};

  // Messages between the studio and the play thread, which only tries the lock.
  std::mutex messages_;
  std::unique_ptr<Lane> parked_;
  std::optional<RowEdit> rowEdit_;
  RowEditResult rowProgress_;
  std::optional<RowEditResult> rowResult_;
  std::unique_ptr<Lane> offer_;
  OfferState offerState_ = OfferState::None;
  std::vector<std::unique_ptr<Lane>> retired_;
};

}  // namespace nightjar::live
