#include "player/synthesizer.h"

namespace nightjar {

namespace {
std::int32_t workerThreads(std::int32_t requested) {
  return requested < kInstrumentCount ? requested : kInstrumentCount;
}
}  // namespace

Synthesizer::Synthesizer(const SongImage& song, std::int32_t threads)
    : song_(song), workers_(workerThreads(threads)) {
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
  // Building the graphs draws every block's noise seed in creation order, so
  // it stays on this thread; the wavetables are each instrument's own.
  for (auto& instrument : instruments_) instrument->consumeEvents(0);
  auto prepare = [this](std::int32_t i) { instruments_[static_cast<std::size_t>(i)]->prepareModules(); };
  workers_.forEachPart(kInstrumentCount, prepare);
  buildRowTables(song, rows_);
}

bool Synthesizer::anyInstrumentActive() const {
  for (const auto& instrument : instruments_)
    if (instrument->active) return true;
  return false;
}

}  // namespace nightjar
