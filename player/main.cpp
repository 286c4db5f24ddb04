// The program's entry: builds the instruments from the compiled-in song, then
// renders it into music.wav or plays it live.
#include <cstring>
#include <memory>
#include <utility>
#include <string>

#include "platform/console.h"
#include "platform/file_output.h"
#include "platform/stop_signals.h"
#include "player/live_playback.h"
#include "player/sequencer.h"
#include "player/synthesizer.h"
#include "player/wave_file.h"
#include "song_image/song_image.h"

namespace nightjar {
namespace {

constexpr const char* kBannerTail = "A song and the synthesizer that plays it, in one program.\n";

// The program may carry any song folder, named or not.
std::string banner() {
  const std::string song = *compiledSongTitle == '\0' ? "an untitled song" : '"' + std::string(compiledSongTitle) + '"';
  return "\nNightjar plays " + song + "\n" + kBannerTail;
}

// The first four bytes of the first argument, compared as one word.
bool wavModeChosen(int argc, char** argv) {
  return argc > 1 && std::strlen(argv[1]) >= 4 && std::memcmp(argv[1], "-wav", 4) == 0;
}

int reportWriteFailure(const std::string& reason) {
  printError(("nightjar: cannot write music.wav: " + reason).c_str());
  return 1;
}

// The file is made before the instruments are built, so that an output that
// cannot be written is told at once; an interrupted render leaves the old
// music.wav as it was and nothing else behind.
int renderToFile() {
  catchStopSignals();
  AtomicFileWriter file("music.wav");
  if (!file.failure().empty()) return reportWriteFailure(file.failure());
  printConsole("\nWriting wav.\n");
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  const std::string failure = writeWaveFile(sequencer, sequencer.songBlocks(), file, stopRequested);
  if (failure == kWaveFileStopped) return stoppedExitStatus();
  return failure.empty() ? 0 : reportWriteFailure(failure);
}

int playToSoundOutput() {
  std::unique_ptr<AudioDevice> device = openLiveOutput();
  if (device == nullptr) return kLiveFailureStatus;
  Synthesizer synthesizer(compiledSong);
  Sequencer sequencer(synthesizer);
  return playLive(std::move(device), sequencer);
}

int run(int argc, char** argv) {
  printConsole(banner().c_str());
  return wavModeChosen(argc, argv) ? renderToFile() : playToSoundOutput();
}

}  // namespace
}  // namespace nightjar

int main(int argc, char** argv) { return nightjar::run(argc, argv); }
