// The sound output on Windows: DirectSound.
#include "platform/audio_output.h"

#include "platform/win32/direct_sound_device.h"

namespace nightjar {

std::unique_ptr<AudioDevice> openAudioDevice(std::string& reason) {
  return DirectSoundDevice::open(systemDirectSound(), reason);
}

}  // namespace nightjar
