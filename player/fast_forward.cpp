/*
 * Brings the chosen instruments forward through blocks in parallel. renderUntil asks the song
 * clock once for each new block's timing, then runs renderStretches on every thread of the
 * synthesizer's pool. Each thread repeatedly claims the free instrument with the fewest planned
 * blocks done, renders up to kStretchBlocks blocks into its scratch output, and releases it. The
 * plan, the done counters and the held flags are shared by the threads. Counters are reset before
 * the workers start, and blocks_ moves on only after all of them return.
 */
#include "player/fast_forward.h"

#include <algorithm>

#include "player/sequencer.h"

namespace nightjar {

FastForward::FastForward(Synthesizer& synthesizer, InstrumentSet rendered)
    : synthesizer_(synthesizer), rendered_(rendered), clock_(synthesizer.song().tempoForClock) {
  // Only rendered instruments get a scratch output; the others are never claimed.
  for (std::size_t i = 0; i < progress_.size(); ++i)
    if (rendered_[i]) progress_[i].scratch = std::make_unique<SignalBlock>(kChannels, kBlockFrames);
}

void FastForward::renderUntil(std::int32_t end) {
  if (end <= blocks_) return;
  plan_.clear();
  // The clock advances on the calling thread, so every instrument sees the same timings. With
  // blocks_ 100 and end 164, the plan holds 64 entries, indexed 0 to 63.
  for (std::int32_t b = blocks_; b < end; ++b) plan_.push_back(clock_.advance());
  for (InstrumentProgress& progress : progress_) progress.done.store(0, std::memory_order_relaxed);
  auto share = [this](std::int32_t) { renderStretches(); };
  // There is one part per thread, all running the same loop; the shares balance through claiming.
  synthesizer_.workers().forEachPart(synthesizer_.workers().threadCount(), share);
  blocks_ = end;
}

std::int32_t FastForward::takeInstrumentFurthestBehind() {
  const auto planned = static_cast<std::int32_t>(plan_.size());
  for (;;) {
    std::int32_t chosen = -1;
    // Starting at `planned` leaves out instruments that are already finished.
    std::int32_t chosenDone = planned;
    for (std::int32_t i = 0; i < kInstrumentCount; ++i) {
      const InstrumentProgress& progress = progress_[static_cast<std::size_t>(i)];
      if (!rendered_[static_cast<std::size_t>(i)] || progress.held.load(std::memory_order_acquire)) continue;
      const std::int32_t done = progress.done.load(std::memory_order_acquire);
      if (done < chosenDone) {
        chosen = i;
        chosenDone = done;
      }
    }
    // A thread leaves when every unfinished instrument is held; the holders carry on with their
    // own.
    if (chosen < 0) return -1;
    bool free = false;
    InstrumentProgress& progress = progress_[static_cast<std::size_t>(chosen)];
    // Taken from the thread that rendered its last stretch; another may have been quicker.
    if (progress.held.compare_exchange_strong(free, true, std::memory_order_acquire)) {
      // The done count read during the search may be stale. A finished instrument is released and
      // the search repeats.
      if (progress.done.load(std::memory_order_acquire) < planned) return chosen;
      progress.held.store(false, std::memory_order_release);
    }
  }
}

void FastForward::renderStretches() {
  const auto planned = static_cast<std::int32_t>(plan_.size());
  for (std::int32_t i; (i = takeInstrumentFurthestBehind()) >= 0;) {
    InstrumentProgress& progress = progress_[static_cast<std::size_t>(i)];
    const std::int32_t from = progress.done.load(std::memory_order_relaxed);
    const std::int32_t to = std::min(from + kStretchBlocks, planned);
    Instrument& instrument = synthesizer_.instrument(i);
    for (std::int32_t b = from; b < to; ++b) {
      progress.scratch->clear();
      renderSongBlock(instrument, synthesizer_.rows(), i, plan_[static_cast<std::size_t>(b)], *progress.scratch);
    }
    // done is published before held is cleared, so the next claimant starts from the new count.
    progress.done.store(to, std::memory_order_release);
    progress.held.store(false, std::memory_order_release);
  }
}

}  // namespace nightjar
