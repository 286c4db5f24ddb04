// Half-band 2x up- and down-sampling of whole signal blocks.
#pragma once

#include <cstdint>

#include "dsp/halfband_filter.h"
#include "framework/signal_block.h"

namespace nightjar {

// Adds the denormal guard to `input` in place (the allpass sections are
// recursive and the input may fall silent), then doubles its rate into
// `output`, which must hold 2 x inputFrames frames.
inline void upsample2x(HalfbandFilter& filter, SignalBlock& input, SignalBlock& output, std::int32_t inputFrames) {
  input.addDenormalNoise();
  if (input.channelCount == kHalfbandChannels) {
    filter.upsample2x(input.channelData, output.channelData, inputFrames);
    return;
  }
  for (std::int32_t c = 0; c < input.channelCount; ++c)
    filter.upsample2x(c, input.channel(c), output.channel(c), inputFrames);
}

// Halves the rate of 2 x outputFrames frames of `input` into `output`.
inline void downsample2x(HalfbandFilter& filter, const SignalBlock& input, SignalBlock& output,
                         std::int32_t outputFrames) {
  if (input.channelCount == kHalfbandChannels) {
    filter.downsample2x(input.channelData, output.channelData, outputFrames);
    return;
  }
  for (std::int32_t c = 0; c < input.channelCount; ++c)
    filter.downsample2x(c, input.channel(c), output.channel(c), outputFrames);
}

}  // namespace nightjar
