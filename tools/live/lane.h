// Some instruments of one song version, rendered from the start of the song
// by a synthesizer and a sequencer of their own: what a live session plays
// from, renders ahead to a place in the song, or keeps parked until a jump.
// The blocks before the first one played nobody hears: the lane renders them
// fast forward, and block by block only from there on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "player/fast_forward.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "tools/live/song_version.h"

namespace nightjar::live {

using PatchSeeds = std::array<std::uint32_t, kInstrumentCount>;

class Lane {
 public:
  // Builds the synthesizer and prepares the instruments in `instruments`.
  // Given the patch seeds of the version this one replaces, it also renders
  // those of `eligible` whose noise starts elsewhere now (an edit that adds
  // a block to one instrument moves the seeds of those built after it).
  // Builds draw from the process-wide block seed: one thread at a time.
  Lane(std::shared_ptr<const SongVersion> song, InstrumentSet instruments, const PatchSeeds* seedsBefore = nullptr,
       InstrumentSet eligible = kAllInstruments);
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  const SongVersion& song() const { return *song_; }
  InstrumentSet instruments() const { return instruments_; }
  PatchSeeds patchSeeds() const;

  // The blocks rendered so far: the next block is the first to be heard.
  std::int32_t blocks() const { return sequencer_ ? sequencer_->blocksHandedOut() : fastForward_.blocks(); }
  // One block more, to be heard.
  void advance() {
    startPlaying();
    sequencer_->renderInstruments();
  }
  // A small step toward `block` as the next block, a few milliseconds of
  // work, for whoever also plays between steps: fast forward as long as the
  // lane has not been heard, then block by block.
  void stepToward(std::int32_t block) { step(block, kSmallStepBlocks); }
  // Renders until `block` is the next block, or until `stop()` says so; false when stopped.
  template <typename Stop>
  bool renderUntil(std::int32_t block, Stop stop) {
    while (blocks() < block) {
      if (stop()) return false;
      step(block, kLongStepBlocks);
    }
    return true;
  }
  // From here on the lane renders block by block for playback; done before
  // the play side is given the lane, so that it never builds anything.
  void startPlaying();

  // Saves what the instruments hold at the block the lane stands at, before
  // it plays: a loop's lane can then play its pass again and again without
  // rendering the song up to the loop each time.
  void saveStart();
  bool hasSavedStart() const { return savedStart_; }
  // Back to the block and the instruments of saveStart, not yet playing.
  void returnToStart();

  // Only once playing.
  Sequencer& sequencer() { return *sequencer_; }
  const Sequencer& sequencer() const { return *sequencer_; }
  // Leaves instrument i to another lane from now on.
  void release(std::int32_t i);
  bool empty() const { return instruments_.none(); }

 private:
  // One stretch of each instrument fast forward.
  static constexpr std::int32_t kSmallStepBlocks = FastForward::kStretchBlocks;
  // Long enough that the threads seldom wait for one another at its end,
  // short enough to show progress and notice a stop at once.
  static constexpr std::int32_t kLongStepBlocks = 1024;

  void step(std::int32_t block, std::int32_t mostBlocks);

  std::shared_ptr<const SongVersion> song_;
  InstrumentSet instruments_;
  std::unique_ptr<Synthesizer> synthesizer_;
  FastForward fastForward_;
  std::unique_ptr<Sequencer> sequencer_;
  bool savedStart_ = false;
  InstrumentSet startInstruments_;
};

}  // namespace nightjar::live
