// Renders a synthesizer's instruments through blocks that nobody will hear,
// exactly as a sequencer renders them, only cheaper: each instrument a
// stretch of blocks at a time, so that its data stays in one processor's
// cache, into a scratch output, on the synthesizer's threads, which take the
// instrument furthest behind first, so that the dearest does not finish last,
// and never wait for one another.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/signal_block.h"
#include "player/song_clock.h"
#include "player/synthesizer.h"

namespace nightjar {

class FastForward {
 public:
  // Blocks an instrument renders before its thread looks for the one furthest
  // behind again: long enough to keep its data in cache (eight blocks at a
  // time cost a few percent more), short enough that the threads finish
  // together.
  static constexpr std::int32_t kStretchBlocks = 32;

  // Starts at the song's start; only the instruments in `rendered` are rendered.
  FastForward(Synthesizer& synthesizer, InstrumentSet rendered);
  FastForward(const FastForward&) = delete;
  FastForward& operator=(const FastForward&) = delete;

  // The blocks rendered so far.
  std::int32_t blocks() const { return blocks_; }
  // Renders every instrument up to (not including) block `end`.
  void renderUntil(std::int32_t end);

 private:
  // A worker's share: stretches of the free instrument furthest behind, until none is left.
  void renderStretches();
  // The part of instrument i that is free and furthest behind, or -1.
  std::int32_t takeInstrumentFurthestBehind();

  Synthesizer& synthesizer_;
  const InstrumentSet rendered_;
  SongClock clock_;
  std::int32_t blocks_ = 0;
  std::vector<BlockTiming> plan_;
  // Each instrument's blocks of the plan done, whether a thread holds it, and the output it renders into.
  struct alignas(64) InstrumentProgress {
    std::atomic<std::int32_t> done{0};
    std::atomic<bool> held{false};
    std::unique_ptr<SignalBlock> scratch;
  };
  std::array<InstrumentProgress, kInstrumentCount> progress_;
};

}  // namespace nightjar
