#include "platform/audio_output.h"

#include "platform/linux/portaudio_device.h"

namespace nightjar {

std::unique_ptr<AudioDevice> openAudioDevice(std::string& reason) { return PortAudioDevice::open(reason); }

}  // namespace nightjar
