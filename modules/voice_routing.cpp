/*
 * Routes signal without changing it. The voice mix hands its own block to the framework as output
 * 0, and the splitter copies each input channel to its side's output with the other channel
 * zeroed.
 */
#include "modules/voice_routing.h"

#include <cstring>

namespace nightjar {

VoiceMixModule::VoiceMixModule(const ModulePlace& place) : Module(place, 1, 0, 0) { setOutputBlock(0, &mix_); }

ChannelSplitModule::ChannelSplitModule(const ModulePlace& place) : Module(place, 2, 1, 1) {
  keepOutputsApartFromInputs();
}

void ChannelSplitModule::process(std::int32_t frames) {
  const auto bytes = sizeof(float) * static_cast<std::size_t>(frames);
  SignalBlock& left = *outputBlock(0);
  SignalBlock& right = *outputBlock(1);
  const SignalBlock* input = inputBlock(0);
  if (input == nullptr) {
    // Both sides fall silent together rather than leaving the right side holding a stale block.
    left.clear();
    right.clear();
    return;
  }
  // Zeroing before copying needs outputs kept apart from the input, which the constructor
  // requests.
  std::memset(left.channel(1), 0, bytes);
  std::memset(right.channel(0), 0, bytes);
  std::memcpy(left.channel(0), input->channel(0), bytes);
  std::memcpy(right.channel(1), input->channel(1), bytes);
}

}  // namespace nightjar
