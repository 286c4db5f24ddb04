#include "tools/live/lane.h"

namespace nightjar::live {

Lane::Lane(std::shared_ptr<const SongVersion> song, InstrumentSet instruments, const PatchSeeds* seedsBefore,
           InstrumentSet eligible)
    : song_(std::move(song)), instruments_(instruments) {
  synthesizer_ = std::make_unique<Synthesizer>(song_->image(), configuredThreadCount(), InstrumentSet());
  if (seedsBefore != nullptr) {
    const PatchSeeds seeds = patchSeeds();
    for (std::size_t i = 0; i < seeds.size(); ++i)
      if (seeds[i] != (*seedsBefore)[i] && eligible[i]) instruments_.set(i);
  }
  synthesizer_->prepareInstruments(instruments_);
  sequencer_ = std::make_unique<Sequencer>(*synthesizer_, kBatchBlocks, kBatchesAhead, instruments_);
}

PatchSeeds Lane::patchSeeds() const {
  PatchSeeds seeds{};
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) seeds[static_cast<std::size_t>(i)] = synthesizer_->patchSeed(i);
  return seeds;
}

void Lane::release(std::int32_t i) {
  instruments_.reset(static_cast<std::size_t>(i));
  sequencer_->stopRendering(i);
}

}  // namespace nightjar::live
