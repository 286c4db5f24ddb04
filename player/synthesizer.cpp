#include "player/synthesizer.h"

namespace nightjar {

Synthesizer::Synthesizer(const SongImage& song) : song_(song) {
  // Every block draws its noise seed in creation order; starting the sequence
  // afresh makes each synthesizer in a process render the same bits.
  resetBlockSeed();
  for (auto& instrument : instruments_) {
    instrument = std::make_unique<Instrument>();
    instrument->setInstrumentSampleRate(kSampleRate);
    instrument->setVoiceBlockSize(kBlockFrames);
    instrument->setTempo(song.tempo);
  }
  std::array<Instrument*, kInstrumentCount> targets{};
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) targets[i] = instruments_[i].get();
  postSongPatches(song, targets);
  for (auto& instrument : instruments_) {
    instrument->consumeEvents(0);
    instrument->prepareModules();
  }
  buildRowTables(song, rows_);
}

bool Synthesizer::anyInstrumentActive() const {
  for (const auto& instrument : instruments_)
    if (instrument->active) return true;
  return false;
}

}  // namespace nightjar
