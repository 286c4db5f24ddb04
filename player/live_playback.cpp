/*
 * Runs live mode around an AudioStream. openLiveOutput catches stop signals and opens the device,
 * reporting any failure itself. playLive pre-fills, starts playback, and streams until the source
 * ends or a stop arrives. It then drains the stream and turns the way playback ended into the
 * process's exit status.
 */
#include "player/live_playback.h"

#include <memory>
#include <string>

#include "platform/audio_output.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "player/audio_stream.h"

namespace nightjar {

namespace {

// Returns the failure status so that callers can return the call directly.
int reportFailure(const char* consoleText, const std::string& what, const std::string& reason) {
  if (consoleText != nullptr) printConsole(consoleText);
  printError(("nightjar: " + what + ": " + reason).c_str());
  return kLiveFailureStatus;
}

// A recovery time of 10000 ms reads "10 seconds".
std::string recoverySeconds() { return std::to_string(kRecoveryTime.count() / 1000) + " seconds"; }

}  // namespace

std::unique_ptr<AudioDevice> openLiveOutput(std::uint32_t ringBytes) {
  catchStopSignals();
  std::string reason;
  std::unique_ptr<AudioDevice> device = openAudioDevice(ringBytes, kPlayerOutputLatencySeconds, reason);
  if (device == nullptr) reportFailure(audioOutputTexts().cannotOpen, "cannot open the sound output", reason);
  return device;
}

int playLive(std::unique_ptr<AudioDevice> device, BlockSource& source) {
  AudioStream stream(*device, source, stopRequested);
  bool deviceKept = stream.streamAudio(kPrefillBytes);
  if (deviceKept && !stopRequested() && !device->play())
    return reportFailure(audioOutputTexts().cannotPlay, "cannot start playback", device->failureReason());
  while (deviceKept && !stopRequested() && source.keepRunning()) {
    stream.waitForRoom();
    deviceKept = stream.streamAudio(0);
  }
  AudioStream::DrainEnd end = AudioStream::DrainEnd::deviceLost;
  // end stays deviceLost unless the drain runs; a stop is told apart first, below.
  if (deviceKept && !stopRequested()) end = stream.drain();

  // Leaving here closes the device, which stops playback at once.
  if (stopRequested()) return stoppedExitStatus();
  if (end == AudioStream::DrainEnd::positionStalled)
    return reportFailure(nullptr, "the sound output stopped", "its play position stood still for " + recoverySeconds());
  if (end != AudioStream::DrainEnd::played)
    return reportFailure(nullptr, "the sound output was lost and did not come back within " + recoverySeconds(),
                         device->failureReason());
  // Reached only when everything written has been played.
  device->finish();
  return 0;
}

}  // namespace nightjar
