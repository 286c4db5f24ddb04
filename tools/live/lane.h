// Some instruments of one song version, rendered from the start of the song
// by a synthesizer and a sequencer of their own: what a live session plays
// from, renders ahead to a place in the song, or keeps parked until a jump.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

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

  // The blocks rendered so far, and one block more.
  std::int32_t blocks() const { return sequencer_->blocksHandedOut(); }
  void advance() { sequencer_->renderInstruments(); }
  // Renders until `block` is the next block, or until `stop()` says so; false when stopped.
  template <typename Stop>
  bool renderUntil(std::int32_t block, Stop stop) {
    while (blocks() < block) {
      if (stop()) return false;
      advance();
    }
    return true;
  }

  Sequencer& sequencer() { return *sequencer_; }
  const Sequencer& sequencer() const { return *sequencer_; }
  // Leaves instrument i to another lane from now on.
  void release(std::int32_t i);
  bool empty() const { return instruments_.none(); }

 private:
  std::shared_ptr<const SongVersion> song_;
  InstrumentSet instruments_;
  std::unique_ptr<Synthesizer> synthesizer_;
  std::unique_ptr<Sequencer> sequencer_;
};

}  // namespace nightjar::live
