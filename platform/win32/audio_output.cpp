// The sound output on Windows: DirectSound.
#include "platform/audio_output.h"

#include "platform/win32/direct_sound_device.h"

namespace nightjar {

// DirectSound plays from the ring itself: there is no latency beyond it to ask for.
std::unique_ptr<AudioDevice> openAudioDevice(std::uint32_t ringBytes, double, std::string& reason) {
  return DirectSoundDevice::open(systemDirectSound(), ringBytes, reason);
}

AudioOutputTexts audioOutputTexts() { return {"Couldn't open DirectSound!\n", "Couldn't play buffer!\n"}; }

}  // namespace nightjar
