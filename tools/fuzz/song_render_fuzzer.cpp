// libFuzzer target: a song folder packed as for the song-source fuzzer,
// compiled, and when it compiles, its first blocks rendered by the player's
// synthesizer and sequencer. Parameter values that the compiler lets through
// reach the modules here, as does whatever modulation makes of them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/instrument.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "tools/fuzz/packed_song_folder.h"
#include "tools/song_compiler/song_tables.h"

namespace {

// Enough for a few rows at a fast tempo, the patches' first notes and the
// modulation's first swings, while keeping hundreds of runs a second.
constexpr std::int32_t kRenderedBlocks = 24;

}  // namespace

// The process-wide tables take seconds to design under the sanitizers; built
// here, they are not charged to the first input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  nightjar::buildSharedTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nightjar;
  const auto files = fuzz::unpackSongFolder(std::string_view(reinterpret_cast<const char*>(data), size));
  song::Diagnostics diagnostics;
  const auto tables = song::compileSongFolder(files, diagnostics);
  if (!tables) return 0;
  const SongImage image = tables->image();
  Synthesizer synthesizer(image, 1);
  Sequencer sequencer(synthesizer, 1, 0);
  std::int16_t frames[2 * kBlockFrames];
  for (std::int32_t b = 0; b < kRenderedBlocks && sequencer.keepRunning(); ++b) sequencer.renderBlock(frames);
  return 0;
}
