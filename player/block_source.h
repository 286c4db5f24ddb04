// What live mode plays: blocks of interleaved stereo 16-bit frames, one
// after another, and whether more of them are still to come.
#pragma once

#include <cstdint>

namespace nightjar {

class BlockSource {
 public:
  virtual ~BlockSource() = default;

  virtual void renderBlock(std::int16_t* frames) = 0;
  virtual bool keepRunning() const = 0;
};

}  // namespace nightjar
