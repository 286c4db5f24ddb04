#include "player/live_playback.h"

#include <memory>
#include <string>

#include "platform/audio_output.h"
#include "platform/console.h"
#include "platform/sleep.h"
#include "platform/stop_signals.h"
#include "player/audio_stream.h"

namespace nightjar {

namespace {

constexpr int kSignalStatusBase = 128;

int reportFailure(const char* consoleText, const std::string& what, const std::string& reason) {
  if (consoleText != nullptr) printConsole(consoleText);
  printError(("nightjar: " + what + ": " + reason).c_str());
  return kLiveFailureStatus;
}

}  // namespace

std::unique_ptr<AudioDevice> openLiveOutput() {
  catchStopSignals();
  std::string reason;
  std::unique_ptr<AudioDevice> device = openAudioDevice(reason);
  if (device == nullptr) reportFailure("Couldn't open DirectSound!\n", "cannot open the sound output", reason);
  return device;
}

int playLive(std::unique_ptr<AudioDevice> device, BlockSource& source) {
  AudioStream stream(*device, source, stopRequested);
  bool deviceKept = stream.streamAudio(kPrefillBytes);
  if (deviceKept && !stopRequested() && !device->play())
    return reportFailure("Couldn't play buffer!\n", "cannot start playback", device->failureReason());
  while (deviceKept && !stopRequested() && source.keepRunning()) {
    sleepMilliseconds(1);
    deviceKept = stream.streamAudio(0);
  }
  if (deviceKept && !stopRequested()) deviceKept = stream.drain(kRingPlayTime);

  // Leaving here closes the device, which stops playback at once.
  if (stopRequested()) return kSignalStatusBase + stopSignal();
  if (!deviceKept)
    return reportFailure(nullptr,
                         "the sound output was lost and did not come back within " +
                             std::to_string(kRecoveryTime.count() / 1000) + " seconds",
                         device->failureReason());
  device->finish();
  return 0;
}

}  // namespace nightjar
