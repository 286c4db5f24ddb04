/*
 * Opens the default output through PortAudio and supplies the console lines the player prints when
 * opening or starting it fails.
 */
#include "platform/audio_output.h"

#include "platform/linux/portaudio_device.h"

namespace nightjar {

std::unique_ptr<AudioDevice> openAudioDevice(std::uint32_t ringBytes, double latencySeconds, std::string& reason) {
  return PortAudioDevice::open(ringBytes, latencySeconds, reason);
}

AudioOutputTexts audioOutputTexts() {
  return {"Couldn't open the sound output!\n", "Couldn't start the sound output!\n"};
}

}  // namespace nightjar
