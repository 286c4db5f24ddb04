// Modules that only route signal: the voice mix that receives an instrument's
// voices (type 4) and the splitter of a stereo signal into its sides (type 7).
#pragma once

#include "framework/module.h"
#include "platform/audio_format.h"

namespace nightjar {

// Owns the block into which the instrument sums its voices each block; the
// entry of the instrument graph.
class VoiceMixModule final : public Module {
 public:
  explicit VoiceMixModule(const ModulePlace& place);

 private:
  SignalBlock mix_{kChannels, kBlockFrames};
};

// Output 0 carries the left channel, output 1 the right, each with the other side silent.
class ChannelSplitModule final : public Module {
 public:
  explicit ChannelSplitModule(const ModulePlace& place);

  void process(std::int32_t frames) override;
  bool isActive(bool remember) override { return followInputActivity(remember); }
};

}  // namespace nightjar
