// The song as a bare WebAssembly module for the web page's render worker: it
// builds the synthesizer, renders one block per call and leaves the block's
// frames in its memory for the worker to read. No JavaScript glue is needed.
#include <cstdint>

#include "platform/audio_format.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "song_image/song_image.h"
#include "web/format_exports.h"

namespace nightjar {
namespace {

struct WebPlayer {
  Synthesizer synthesizer{compiledSong};
  // One block per call: with no threads to share them, batches of eight
  // rendered the song only 3 % faster here.
  Sequencer sequencer{synthesizer, 1};
  std::int32_t blocksRendered = 0;
};

WebPlayer* player = nullptr;

}  // namespace
}  // namespace nightjar

using namespace nightjar;

// Builds the instruments and their wavetables; the module's one slow call.
extern "C" __attribute__((export_name("create"))) void create() {
  if (player == nullptr) player = new WebPlayer;
}

// Renders the next block; false once the song's last block has been rendered.
extern "C" __attribute__((export_name("renderBlock"))) bool renderBlock() {
  if (player == nullptr || player->blocksRendered == player->sequencer.songBlocks()) return false;
  player->sequencer.renderBlock(pcmFrames);
  player->blocksRendered += 1;
  return true;
}

extern "C" __attribute__((export_name("songFrames"))) std::int32_t songFrames() {
  return songBlocks(compiledSong) * kBlockFrames;
}
