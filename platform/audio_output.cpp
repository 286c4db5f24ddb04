/*
 * Opening a sound output always fails here, giving a reason instead.
 */
#include "platform/audio_output.h"

namespace nightjar {

std::unique_ptr<AudioDevice> openAudioDevice(std::string& reason) {
  reason = "no audio backend is built into this program";
  return nullptr;
}

}  // namespace nightjar
