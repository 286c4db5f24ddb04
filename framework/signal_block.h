// Blocks of samples that flow between modules, control-rate blocks read by
// interpolation, and the per-instrument pool that lends blocks to module outputs.
#pragma once

#include <cstdint>

namespace nightjar {

class BlockPool;

inline constexpr int kMaxChannels = 2;

// Frames covered by each control value for a source asking for `rate` values
// per second: every frame, every fourth frame, or one value for the block.
std::int32_t chooseControlStep(float rate, float sampleRate, std::int32_t frames);

class SignalBlock {
 public:
  // An empty block without storage; draws its noise state from the process-wide seed.
  SignalBlock();
  // A block made with init: how every audio block is made.
  SignalBlock(std::int32_t channels, std::int32_t frames) { init(channels, frames); }
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

  // Gives the block fresh zero-filled storage (the noise state is kept).
  void allocate(std::int32_t channels, std::int32_t frames);
  // allocate, then a new noise state.
  void init(std::int32_t channels, std::int32_t frames);

  void copyTo(SignalBlock& destination) const;
  void addTo(SignalBlock& destination) const;
  void clear();
  // Adds about 2^-67 of noise per sample so recursive filters never reach
  // denormal numbers.
  void addDenormalNoise();
  // One reader is done; the last one returns a pooled block to its pool.
  void release();

  void setControlRate(float rate, float sampleRate, std::int32_t frames);
  // Linear interpolation between control values; the block's end gives endValue.
  float valueAt(std::int32_t position) const {
    const std::int32_t i = position / controlStep;
    if (i >= frameCount) return endValue;
    const float* values = channelData[0];
    const float fraction = static_cast<float>(position - i * controlStep) / static_cast<float>(controlStep);
    const float next = (i + 1 == frameCount) ? endValue : values[i + 1];
    return values[i] + fraction * (next - values[i]);
  }

  float* channel(int c) { return channelData[c]; }
  const float* channel(int c) const { return channelData[c]; }

  float* channelData[kMaxChannels] = {nullptr, nullptr};
  std::int32_t channelCount = 0;
  std::int32_t frameCount = 0;
  std::int32_t controlStep = 1;
  float endValue = 0.0f;
  std::int32_t refCount = -1;
  BlockPool* pool = nullptr;
  std::uint32_t noiseState = 0;

 private:
  void releaseStorage();
};

// The process-wide seed from which each new block draws its noise state, in
// creation order. Tests reset it to replay a run.
void resetBlockSeed();
// Where the seed stands: two builds that read the same state here draw the
// same noise states from then on.
std::uint32_t blockSeedState();

// A stack of free stereo blocks, grown one block at a time while patches are
// built and never while the song plays.
class BlockPool {
 public:
  BlockPool(std::int32_t channels, std::int32_t frames);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void grow();
  // Takes the most recently freed block, growing the pool when none is free.
  SignalBlock* acquire();
  void pushFree(SignalBlock* block) { blocks_[freeCount_++] = block; }

  std::int32_t blockCount() const { return blockCount_; }

 private:
  SignalBlock** blocks_ = nullptr;
  SignalBlock** allBlocks_ = nullptr;  // owner of every block ever made, for destruction
  std::int32_t blockCount_ = 0;
  std::int32_t freeCount_ = 0;
  std::int32_t channelCount_;
  std::int32_t frameCount_;
};

}  // namespace nightjar
