#include "tools/live/lane.h"

#include <algorithm>

namespace nightjar::live {

namespace {
// A row edit can be swapped in only where no instrument has rendered yet, so
// a lane that plays renders in small batches with little ahead: about 23 ms
// beyond the block being mixed, against the player's 140 ms. Playing in
// real time leaves the cores plenty for the extra hand-overs.
constexpr std::int32_t kPlayingBatchBlocks = 2;
constexpr std::int32_t kPlayingBatchesAhead = 1;

std::unique_ptr<Synthesizer> preparedSynthesizer(const SongImage& image, InstrumentSet& instruments,
                                                 const PatchSeeds* seedsBefore, InstrumentSet eligible) {
  auto synthesizer = std::make_unique<Synthesizer>(image, configuredThreadCount(), InstrumentSet());
  if (seedsBefore != nullptr)
    for (std::int32_t i = 0; i < kInstrumentCount; ++i)
      if (synthesizer->patchSeed(i) != (*seedsBefore)[static_cast<std::size_t>(i)] &&
          eligible[static_cast<std::size_t>(i)])
        instruments.set(static_cast<std::size_t>(i));
  synthesizer->prepareInstruments(instruments);
  return synthesizer;
}
}  // namespace

Lane::Lane(std::shared_ptr<const SongVersion> song, InstrumentSet instruments, const PatchSeeds* seedsBefore,
           InstrumentSet eligible)
    : song_(std::move(song)),
      instruments_(instruments),
      synthesizer_(preparedSynthesizer(song_->image(), instruments_, seedsBefore, eligible)),
      fastForward_(*synthesizer_, instruments_) {}

PatchSeeds Lane::patchSeeds() const {
  PatchSeeds seeds{};
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) seeds[static_cast<std::size_t>(i)] = synthesizer_->patchSeed(i);
  return seeds;
}

void Lane::step(std::int32_t block, std::int32_t mostBlocks) {
  if (sequencer_ == nullptr) {
    fastForward_.renderUntil(std::min(block, fastForward_.blocks() + mostBlocks));
    return;
  }
  if (blocks() < block) sequencer_->renderInstruments();
}

void Lane::startPlaying() {
  if (sequencer_ == nullptr)
    sequencer_ = std::make_unique<Sequencer>(*synthesizer_, kPlayingBatchBlocks, kPlayingBatchesAhead, instruments_,
                                             fastForward_.blocks());
}

void Lane::saveStart() {
  synthesizer_->saveInstruments(instruments_);
  startInstruments_ = instruments_;
  savedStart_ = true;
}

// The instruments have rendered nothing since saveStart but through the
// sequencer, which goes first, so that no thread renders while they are
// written back.
void Lane::returnToStart() {
  sequencer_.reset();
  synthesizer_->restoreInstruments(startInstruments_);
  instruments_ = startInstruments_;
}

void Lane::release(std::int32_t i) {
  instruments_.reset(static_cast<std::size_t>(i));
  sequencer_->stopRendering(i);
}

}  // namespace nightjar::live
