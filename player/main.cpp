// The program's entry: builds the instruments from the compiled-in song, then
// renders it into music.wav or plays it live.
#include <cfenv>
#include <cstring>
#include <string>

#include "platform/audio_output.h"
#include "platform/console.h"
#include "platform/sleep.h"
#include "player/audio_stream.h"
#include "player/sequencer.h"
#include "player/song_image.h"
#include "player/synthesizer.h"
#include "player/wave_file.h"

namespace nightjar {
namespace {

constexpr const char* kBanner =
    "\nNightjar\n"
    "A song and the synthesizer that plays it, in one program.\n"
    "nightjar.example.org\n";

// The first four bytes of the first argument, compared as one word.
bool wavModeChosen(int argc, char** argv) {
  return argc > 1 && std::strlen(argv[1]) >= 4 && std::memcmp(argv[1], "-wav", 4) == 0;
}

int renderToFile(Sequencer& sequencer) {
  printConsole("\nWriting wav.\n");
  const std::string failure = writeWaveFile(sequencer, "music.wav");
  if (failure.empty()) return 0;
  printError(("nightjar: cannot write music.wav: " + failure).c_str());
  return 1;
}

int playLive(Sequencer& sequencer) {
  std::string reason;
  std::unique_ptr<AudioDevice> device = openAudioDevice(reason);
  if (device == nullptr) {
    printConsole("Couldn't open DirectSound!\n");
    printError(("nightjar: " + reason).c_str());
    return 1;
  }
  AudioStream stream(*device, sequencer);
  stream.streamAudio(kPrefillBytes);
  if (!device->play()) {
    printConsole("Couldn't play buffer!\n");
    return 1;
  }
  while (sequencer.keepRunning()) {
    sleepMilliseconds(1);
    if (!stream.streamAudio(0)) return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  printConsole(kBanner);
  // Every float-to-integer conversion of the synthesizer truncates.
  std::fesetround(FE_TOWARDZERO);
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  return wavModeChosen(argc, argv) ? renderToFile(sequencer) : playLive(sequencer);
}

}  // namespace
}  // namespace nightjar

int main(int argc, char** argv) { return nightjar::run(argc, argv); }
