// The song as a bare WebAssembly module for the web page: it builds the
// synthesizer, renders one 256-frame block per call and leaves the block's
// frames in its memory for the page to read. No JavaScript glue is needed.
#include <cstdint>

#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "song_image/song_image.h"

namespace nightjar {
namespace {

constexpr std::int32_t kSongFrames = kSongBlocks * kBlockFrames;
// The page plays the very 16-bit samples of music.wav, scaled to -1..1.
constexpr float kPcmToFloat = 1.0f / 32768.0f;

struct WebPlayer {
  Synthesizer synthesizer{compiledSong};
  // One block per call: the audio worklet has a few milliseconds for each,
  // and the page's one thread gains nothing from batches.
  Sequencer sequencer{synthesizer, 1};
  std::int32_t blocksRendered = 0;
};

WebPlayer* player = nullptr;
std::int16_t pcmFrames[2 * kBlockFrames];      // interleaved left, right
float floatFrames[2 * kBlockFrames];           // all left, then all right

}  // namespace
}  // namespace nightjar

using namespace nightjar;

// Builds the instruments and their wavetables; the module's one slow call.
extern "C" __attribute__((export_name("create"))) void create() {
  if (player == nullptr) player = new WebPlayer;
}

// Renders the next block; false once the song's last block has been rendered.
extern "C" __attribute__((export_name("renderBlock"))) bool renderBlock() {
  if (player == nullptr || player->blocksRendered == kSongBlocks) return false;
  player->sequencer.renderBlock(pcmFrames);
  for (std::int32_t j = 0; j < kBlockFrames; ++j) {
    floatFrames[j] = static_cast<float>(pcmFrames[2 * j]) * kPcmToFloat;
    floatFrames[kBlockFrames + j] = static_cast<float>(pcmFrames[2 * j + 1]) * kPcmToFloat;
  }
  player->blocksRendered += 1;
  return true;
}

extern "C" __attribute__((export_name("pcmFrames"))) const std::int16_t* exportedPcmFrames() { return pcmFrames; }
extern "C" __attribute__((export_name("floatFrames"))) const float* exportedFloatFrames() { return floatFrames; }
extern "C" __attribute__((export_name("blockFrames"))) std::int32_t blockFrames() { return kBlockFrames; }
extern "C" __attribute__((export_name("songFrames"))) std::int32_t songFrames() { return kSongFrames; }
extern "C" __attribute__((export_name("positionFrames"))) std::int32_t positionFrames() {
  return player == nullptr ? 0 : player->blocksRendered * kBlockFrames;
}
