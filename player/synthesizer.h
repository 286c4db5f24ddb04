// The 13 instruments built from a song image, and the row tables that play them.
#pragma once

#include <array>
#include <bitset>
#include <memory>

#include "engine/instrument.h"
#include "platform/allocation_record.h"
#include "platform/audio_format.h"
#include "platform/worker_pool.h"
#include "player/song_decoder.h"
#include "song_image/song_image.h"

namespace nightjar {

using InstrumentSet = std::bitset<kInstrumentCount>;
inline const InstrumentSet kAllInstruments = InstrumentSet().set();

class Synthesizer {
 public:
  // Builds the instruments, posts and consumes the song's patches, prepares
  // every module (computing the wavetables), then decodes the patterns. The
  // instruments render on `threads` threads, the caller's included (at most
  // one per instrument); the bits do not depend on the count.
  explicit Synthesizer(const SongImage& song, std::int32_t threads = configuredThreadCount(),
                       InstrumentSet prepared = kAllInstruments);

  // Prepares the modules of those instruments that are not prepared yet;
  // only prepared instruments may render.
  void prepareInstruments(InstrumentSet instruments);
  // The block seed as instrument i began building its patch: the noise of
  // its blocks follows from it and its patch alone.
  std::uint32_t patchSeed(std::int32_t i) const { return patchSeeds_[static_cast<std::size_t>(i)]; }

  // What the instruments hold, saved and written back in place: from
  // restoreInstruments on they render as they did from saveInstruments on.
  // No thread may render them meanwhile.
  void saveInstruments(InstrumentSet instruments);
  void restoreInstruments(InstrumentSet instruments);

  Instrument& instrument(std::int32_t i) { return *instruments_[static_cast<std::size_t>(i)]; }
  const RowTables& rows() const { return rows_; }
  const SongImage& song() const { return song_; }
  WorkerPool& workers() { return workers_; }

 private:
  // Constructs the instruments and builds their graphs from the song's patches.
  void buildInstruments(const SongImage& song);

  const SongImage& song_;
  WorkerPool workers_;
  std::array<std::unique_ptr<Instrument>, kInstrumentCount> instruments_;
  // Each instrument's memory: all it allocated while it was built and prepared.
  std::array<AllocationRecord, kInstrumentCount> memory_;
  std::array<std::uint32_t, kInstrumentCount> patchSeeds_{};
  InstrumentSet prepared_;
  RowTables rows_;
};

}  // namespace nightjar
