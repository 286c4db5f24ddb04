// Opening the default sound output as a looping buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/audio_device.h"

namespace nightjar {

// The default output device, or null with the reason when there is none.
std::unique_ptr<AudioDevice> openAudioDevice(std::string& reason);

}  // namespace nightjar
