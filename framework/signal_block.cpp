/*
 * Storage, arithmetic and denormal-guard noise for signal blocks, plus the pool that lends them
 * out. Every constructor and every init draws the next state of one process-wide random sequence,
 * so the order in which blocks are made fixes each block's noise. The pool keeps a stack of free
 * blocks and a list of every block it has made; acquire pops from the stack and grows the pool
 * when the stack is empty, and release pushes a block back once its reader count runs out.
 */
#include "framework/signal_block.h"

#include <cstring>

#include "dsp/bit_cast.h"
#include "dsp/elementary_functions.h"
#include "dsp/lanes.h"
#include "dsp/random.h"
#include "platform/memory.h"

namespace nightjar {

namespace {
constexpr std::uint32_t kInitialBlockSeed = 1693469782u;
std::uint32_t blockSeed = kInitialBlockSeed;

std::uint32_t drawBlockSeed() {
  blockSeed = randomStep(blockSeed);
  return blockSeed;
}
}  // namespace

void resetBlockSeed() { blockSeed = kInitialBlockSeed; }

std::uint32_t blockSeedState() { return blockSeed; }

// Example at 48000 Hz: a rate of 1000 gives a spacing of 48, so step 4 for a 64-frame block but
// one value for a 32-frame block; a rate of 20000 gives a spacing of 2, so every frame; a rate of
// 0 gives one value for the block.
std::int32_t chooseControlStep(float rate, float sampleRate, std::int32_t frames) {
  const std::int32_t spacing = rate == 0.0f ? frames : static_cast<std::int32_t>(math::floor(sampleRate / rate));
  if (spacing < 4) return 1;
  if (spacing < frames) return 4;
  return frames;
}

SignalBlock::SignalBlock() : noiseState(drawBlockSeed()) {}

SignalBlock::~SignalBlock() { releaseStorage(); }

void SignalBlock::releaseStorage() {
  for (float*& data : channelData) {
    releaseZeroed(data);
    data = nullptr;
  }
}

// Any storage already present is not released here; init releases it first. A refCount of -1 and a
// null pool mark the block as unpooled until BlockPool::grow claims it.
void SignalBlock::allocate(std::int32_t channels, std::int32_t frames) {
  channelCount = channels;
  frameCount = frames;
  channelData[0] = channelData[1] = nullptr;
  for (int c = 0; c < channels; ++c)
    channelData[c] = static_cast<float*>(allocateZeroed(sizeof(float) * static_cast<std::size_t>(frames)));
  refCount = -1;
  pool = nullptr;
}

void SignalBlock::init(std::int32_t channels, std::int32_t frames) {
  releaseStorage();
  allocate(channels, frames);
  noiseState = drawBlockSeed();
}

// This block's channel and frame counts are used, so the destination must be at least as large.
void SignalBlock::copyTo(SignalBlock& destination) const {
  for (int c = 0; c < channelCount; ++c)
    std::memcpy(destination.channelData[c], channelData[c], sizeof(float) * static_cast<std::size_t>(frameCount));
}

// Same sizing rule as copyTo: the destination needs at least this block's channels and frames.
void SignalBlock::addTo(SignalBlock& destination) const {
  for (int c = 0; c < channelCount; ++c) {
    const float* source = channelData[c];
    float* target = destination.channelData[c];
    for (std::int32_t i = 0; i < frameCount; ++i) target[i] = source[i] + target[i];
  }
}

void SignalBlock::clear() {
  for (int c = 0; c < channelCount; ++c)
    std::memset(channelData[c], 0, sizeof(float) * static_cast<std::size_t>(frameCount));
}

namespace {

using NoiseLanes = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
constexpr std::int32_t kNoiseLanes = 4;
constexpr std::int32_t kNoiseGroups = 4;
constexpr std::int32_t kNoiseStride = kNoiseLanes * kNoiseGroups;

// +-2^-67 x (1 + m/128), sign and m from the state's upper bits.
constexpr std::uint32_t kNoiseMask = 0x9E7F0000u;
constexpr std::uint32_t kNoiseBits = 0x1E000000u;

// The states 1 .. 16 steps ahead of a state, group by group of four lanes.
struct NoiseJumps {
  std::uint32_t multipliers[kNoiseGroups][kNoiseLanes];
  std::uint32_t increments[kNoiseGroups][kNoiseLanes];
};

// Lane l of group g holds the jump that advances a state by 4g + l + 1 steps, so a single
// multiply-add yields the state of any sample in a stretch of 16.
constexpr NoiseJumps noiseJumps() {
  NoiseJumps jumps{};
  for (std::int32_t group = 0; group < kNoiseGroups; ++group)
    for (std::int32_t lane = 0; lane < kNoiseLanes; ++lane) {
      const RandomJump jump = randomJump(kNoiseLanes * group + lane + 1);
      jumps.multipliers[group][lane] = jump.multiplier;
      jumps.increments[group][lane] = jump.increment;
    }
  return jumps;
}

constexpr NoiseJumps kNoiseJumps = noiseJumps();
constexpr RandomJump kNoiseStrideJump = randomJump(kNoiseStride);

// memcpy loads and stores the four samples without needing aligned addresses.
void addNoise(float* samples, NoiseLanes states) {
  const FloatLanes4 noise = bitCast<FloatLanes4>((states & kNoiseMask) | kNoiseBits);
  FloatLanes4 values;
  std::memcpy(&values, samples, sizeof values);
  values += noise;
  std::memcpy(samples, &values, sizeof values);
}

}  // namespace

void SignalBlock::addDenormalNoise() {
  // The same sequence as one random step per sample, channel 0 first. Each
  // stretch of 16 samples takes its states straight from the state before
  // it, so only one multiply per stretch waits for the one before.
  NoiseLanes multipliers[kNoiseGroups];
  NoiseLanes increments[kNoiseGroups];
  std::memcpy(multipliers, kNoiseJumps.multipliers, sizeof multipliers);
  std::memcpy(increments, kNoiseJumps.increments, sizeof increments);
  std::uint32_t state = noiseState;
  for (int c = 0; c < channelCount; ++c) {
    float* samples = channelData[c];
    const std::int32_t frames = frameCount;
    std::int32_t i = 0;
    for (; i + kNoiseStride <= frames; i += kNoiseStride) {
      for (std::int32_t group = 0; group < kNoiseGroups; ++group)
        addNoise(samples + i + kNoiseLanes * group, multipliers[group] * state + increments[group]);
      // This is the state of the stretch's last sample, which matches the one-step loop below,
      // where sample i uses the state after its own step.
      state = state * kNoiseStrideJump.multiplier + kNoiseStrideJump.increment;
    }
    for (; i < frames; ++i) {
      state = randomStep(state);
      samples[i] += bitCast<float>((state & kNoiseMask) | kNoiseBits);
    }
  }
  // The state carries across channels and is kept, so the next call continues the same sequence.
  noiseState = state;
}

// The last reader returns a pooled block to its pool's free stack; an unpooled block is never
// pushed.
void SignalBlock::release() {
  refCount -= 1;
  if (refCount <= 0 && pool != nullptr) pool->pushFree(this);
}

// frameCount becomes the number of control values. Example: 64 frames at step 4 give 16 values,
// with the storage left unchanged.
void SignalBlock::setControlRate(float rate, float sampleRate, std::int32_t frames) {
  controlStep = chooseControlStep(rate, sampleRate, frames);
  frameCount = frames / controlStep;
}

BlockPool::BlockPool(std::int32_t channels, std::int32_t frames) : channelCount_(channels), frameCount_(frames) {}

// Every block, lent out or free, is deleted through allBlocks_.
BlockPool::~BlockPool() {
  for (std::int32_t i = 0; i < blockCount_; ++i) delete allBlocks_[i];
  releaseZeroed(blocks_);
  releaseZeroed(allBlocks_);
}

// Both arrays are rebuilt one entry larger for each new block. The new block goes to the bottom of
// the free stack, and the stack holds blockCount_ entries, so every block fits when all are free.
void BlockPool::grow() {
  auto** grownFree =
      static_cast<SignalBlock**>(allocateZeroed(sizeof(SignalBlock*) * static_cast<std::size_t>(blockCount_ + 1)));
  auto** grownAll =
      static_cast<SignalBlock**>(allocateZeroed(sizeof(SignalBlock*) * static_cast<std::size_t>(blockCount_ + 1)));
  auto* block = new SignalBlock(channelCount_, frameCount_);
  block->pool = this;
  grownFree[0] = block;
  for (std::int32_t i = 0; i < blockCount_; ++i) {
    grownFree[i + 1] = blocks_[i];
    grownAll[i] = allBlocks_[i];
  }
  grownAll[blockCount_] = block;
  releaseZeroed(blocks_);
  releaseZeroed(allBlocks_);
  blocks_ = grownFree;
  allBlocks_ = grownAll;
  blockCount_ += 1;
  freeCount_ += 1;
}

// The slot is nulled so the stack holds only free blocks; after a grow, the new block is the one
// returned.
SignalBlock* BlockPool::acquire() {
  if (freeCount_ == 0) grow();
  freeCount_ -= 1;
  SignalBlock* block = blocks_[freeCount_];
  blocks_[freeCount_] = nullptr;
  return block;
}

}  // namespace nightjar
