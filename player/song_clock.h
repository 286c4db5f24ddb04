// The song clock: counts samples in whole blocks and starts a row at the
// first block boundary at or after the row's sample.
#pragma once

#include <cstdint>

#include "platform/audio_format.h"
#include "song_image/song_image.h"

namespace nightjar {

// What the clock decides for one block.
struct BlockTiming {
  std::int32_t dueRow;      // the row posted at its start, or -1
  std::int32_t rowCounter;  // the row counter from its start on
  double secondsAfter;      // song time at its end
};

class SongClock {
 public:
  explicit SongClock(double tempoForClock)
      : samplesPerRow_(framesPerRow(tempoForClock)), rowClock_(samplesPerRow_ - kBlockFrames) {}

  // The next block's timing; at most one row starts per block.
  BlockTiming advance() {
    rowClock_ += static_cast<double>(kBlockFrames);
    samplesRendered_ += kBlockFrames;
    BlockTiming block{-1, 0, 0.0};
    if (samplesPerRow_ <= rowClock_) {
      rowClock_ -= samplesPerRow_;
      rowCounter_ += 1;
      if (rowCounter_ < kSongRows) block.dueRow = rowCounter_;
    }
    block.rowCounter = rowCounter_;
    block.secondsAfter = static_cast<double>(samplesRendered_) * kSecondsPerFrame;
    return block;
  }

 private:
  double samplesPerRow_;
  double rowClock_;
  std::int32_t rowCounter_ = -1;
  std::int64_t samplesRendered_ = 0;
};

}  // namespace nightjar
