// The 13 instruments built from a song image, and the row tables that play them.
#pragma once

#include <array>
#include <memory>

#include "engine/instrument.h"
#include "platform/worker_pool.h"
#include "player/song_decoder.h"
#include "song_image/song_image.h"

namespace nightjar {

inline constexpr float kSampleRate = 44100.0f;
inline constexpr std::int32_t kBlockFrames = 256;

class Synthesizer {
 public:
  // Builds the instruments, posts and consumes the song's patches, prepares
  // every module (computing the wavetables), then decodes the patterns. The
  // instruments render on `threads` threads, the caller's included (at most
  // one per instrument); the bits do not depend on the count.
  explicit Synthesizer(const SongImage& song, std::int32_t threads = configuredThreadCount());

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
  RowTables rows_;
};

}  // namespace nightjar
