// The program's entry: builds the instruments from the compiled-in song, then
// renders it into music.wav or plays it live.
#include <cstring>
#include <memory>
#include <utility>
#include <string>

#include "platform/console.h"
#include "player/live_playback.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "player/wave_file.h"
#include "song_image/song_image.h"

namespace nightjar {
namespace {

constexpr const char* kBanner =
    "\nNightjar plays \"Dusk Churr\"\n"
    "A song and the synthesizer that plays it, in one program.\n"
    "nightjar.example.org\n";

// The first four bytes of the first argument, compared as one word.
bool wavModeChosen(int argc, char** argv) {
  return argc > 1 && std::strlen(argv[1]) >= 4 && std::memcmp(argv[1], "-wav", 4) == 0;
}

int renderToFile() {
  printConsole("\nWriting wav.\n");
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  const std::string failure = writeWaveFile(sequencer, "music.wav");
  if (failure.empty()) return 0;
  printError(("nightjar: cannot write music.wav: " + failure).c_str());
  return 1;
}

int playToSoundOutput() {
  std::unique_ptr<AudioDevice> device = openLiveOutput();
  if (device == nullptr) return kLiveFailureStatus;
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  return playLive(std::move(device), sequencer);
}

int run(int argc, char** argv) {
  printConsole(kBanner);
  return wavModeChosen(argc, argv) ? renderToFile() : playToSoundOutput();
}

}  // namespace
}  // namespace nightjar

int main(int argc, char** argv) { return nightjar::run(argc, argv); }
