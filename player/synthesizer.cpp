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
  // The shared tables take as long as the instruments' graphs: one thread
  // builds those while another builds the graphs. The graphs are built in
  // instrument order on a single thread, since every new block draws its
  // noise seed in creation order.
  auto buildPart = [this, &song](std::int32_t part) {
    if (part == 0) {
      buildSharedTables();
    } else {
      buildInstruments(song);
    }
  };
  workers_.forEachPart(2, buildPart);
  // The wavetables are each instrument's own.
  auto prepare = [this](std::int32_t i) { instruments_[static_cast<std::size_t>(i)]->prepareModules(); };
  workers_.forEachPart(kInstrumentCount, prepare);
  buildRowTables(song, rows_);
}

void Synthesizer::buildInstruments(const SongImage& song) {
  for (auto& instrument : instruments_) {
    instrument = std::make_unique<Instrument>();
    instrument->setInstrumentSampleRate(kSampleRate);
    instrument->setVoiceBlockSize(kBlockFrames);
    instrument->setTempo(song.tempo);
  }
  std::array<Instrument*, kInstrumentCount> targets{};
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) targets[i] = instruments_[i].get();
  postSongPatches(song, targets);
  for (auto& instrument : instruments_) instrument->consumeEvents(0);
}

}  // namespace nightjar
