#include "player/synthesizer.h"

namespace nightjar {

namespace {
std::int32_t workerThreads(std::int32_t requested) {
  return requested < kInstrumentCount ? requested : kInstrumentCount;
}
}  // namespace

Synthesizer::Synthesizer(const SongImage& song, std::int32_t threads, InstrumentSet prepared)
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
  prepareInstruments(prepared);
  buildRowTables(song, rows_);
}

void Synthesizer::prepareInstruments(InstrumentSet instruments) {
  std::array<std::int32_t, kInstrumentCount> todo{};
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < kInstrumentCount; ++i)
    if (instruments[static_cast<std::size_t>(i)] && !prepared_[static_cast<std::size_t>(i)]) todo[count++] = i;
  // The wavetables are each instrument's own.
  auto prepare = [this, &todo](std::int32_t part) {
    const auto i = static_cast<std::size_t>(todo[part]);
    const AllocationRecord::Recording recording(memory_[i]);
    instruments_[i]->prepareModules();
  };
  workers_.forEachPart(count, prepare);
  prepared_ |= instruments;
}

void Synthesizer::saveInstruments(InstrumentSet instruments) {
  for (std::size_t i = 0; i < memory_.size(); ++i)
    if (instruments[i]) memory_[i].save();
}

void Synthesizer::restoreInstruments(InstrumentSet instruments) {
  for (std::size_t i = 0; i < memory_.size(); ++i)
    if (instruments[i]) memory_[i].restore();
}

void Synthesizer::buildInstruments(const SongImage& song) {
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    const AllocationRecord::Recording recording(memory_[i]);
    auto& instrument = instruments_[i];
    instrument = std::make_unique<Instrument>();
    instrument->setInstrumentSampleRate(kSampleRate);
    instrument->setVoiceBlockSize(kBlockFrames);
    instrument->setTempo(song.tempo);
  }
  std::array<Instrument*, kInstrumentCount> targets{};
  for (std::int32_t i = 0; i < kInstrumentCount; ++i) targets[i] = instruments_[i].get();
  postSongPatches(song, targets);
  for (std::size_t i = 0; i < instruments_.size(); ++i) {
    patchSeeds_[i] = blockSeedState();
    const AllocationRecord::Recording recording(memory_[i]);
    instruments_[i]->consumeEvents(0);
  }
}

}  // namespace nightjar
