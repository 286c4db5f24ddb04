/*
 * Tests signal blocks and the pool that hands them out. It covers how a control rate sets a
 * block's step and frame count, interpolation towards endValue, reference-counted return to the
 * pool, adding and copying between blocks of different shapes, and the tiny per-sample noise whose
 * random state each block carries and advances from call to call.
 */
#include "framework/signal_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/bit_cast.h"
#include "dsp/random.h"

namespace nightjar {
namespace {

TEST(ChooseControlStep, PicksOneFourOrTheWholeBlock) {
  struct Case {
    float rate;
    std::int32_t expected;
  };
  // At 44100 Hz with 256-frame blocks, a period under 4 frames gets step 1, a period of 4 to 255
  // frames gets step 4, and 256 or more, or a zero rate, gets the whole block. 441 Hz has a
  // 100-frame period, so it gets 4.
  const Case cases[] = {
      {0.0f, 256}, {44100.0f / 3.9f, 1}, {44100.0f / 4.0f, 4}, {44100.0f / 255.0f, 4}, {44100.0f / 256.0f, 256},
      {441.0f, 4}};
  for (const Case& c : cases) EXPECT_EQ(chooseControlStep(c.rate, 44100.0f, 256), c.expected) << c.rate;
}

TEST(SignalBlock, ValueAtInterpolatesTowardsEndValue) {
  SignalBlock block(1, 256);
  block.setControlRate(0.0f, 44100.0f, 256);
  EXPECT_EQ(block.frameCount, 1);
  EXPECT_EQ(block.controlStep, 256);
  block.channel(0)[0] = 0.25f;
  block.endValue = 0.75f;
  EXPECT_FLOAT_EQ(block.valueAt(0), 0.25f);
  // With one frame at step 256 the value is 0.25 + (0.75 − 0.25) × 128/256 = 0.5.
  EXPECT_FLOAT_EQ(block.valueAt(128), 0.5f);
  EXPECT_FLOAT_EQ(block.valueAt(256), 0.75f);

  block.setControlRate(44100.0f / 4.0f, 44100.0f, 256);
  // Step 4 over 256 frames keeps 64 values.
  EXPECT_EQ(block.frameCount, 64);
}

TEST(SignalBlock, ConsecutiveBlocksGetDifferentNoiseStates) {
  SignalBlock first(2, 256);
  SignalBlock second(2, 256);
  EXPECT_NE(first.noiseState, second.noiseState);
}

TEST(BlockPool, GrowsByOneAndHandsOutTheLastReleasedBlockFirst) {
  BlockPool pool(2, 256);
  SignalBlock* a = pool.acquire();
  EXPECT_EQ(pool.blockCount(), 1);
  SignalBlock* b = pool.acquire();
  EXPECT_EQ(pool.blockCount(), 2);
  a->refCount = 1;
  b->refCount = 1;
  b->release();
  a->release();
  // Because a was released last, it comes back first, and no block is created while a released one
  // is free.
  EXPECT_EQ(pool.acquire(), a);
  EXPECT_EQ(pool.acquire(), b);
  EXPECT_EQ(pool.blockCount(), 2);
}

TEST(SignalBlock, ReleaseWithoutPoolOnlyCounts) {
  SignalBlock block(2, 4);
  block.refCount = 2;
  block.release();
  EXPECT_EQ(block.refCount, 1);
}

TEST(SignalBlock, AddAndCopyTakeTheSourceShape) {
  SignalBlock source(1, 4), destination(2, 8);
  for (int i = 0; i < 4; ++i) source.channel(0)[i] = static_cast<float>(i + 1);
  destination.channel(0)[5] = 9.0f;
  // Only the source's 4 frames of channel 0 are added, so [3] becomes 4 + 4, while frame 5 and
  // channel 1 keep their values.
  source.addTo(destination);
  source.addTo(destination);
  EXPECT_FLOAT_EQ(destination.channel(0)[3], 8.0f);
  EXPECT_FLOAT_EQ(destination.channel(0)[5], 9.0f);
  EXPECT_FLOAT_EQ(destination.channel(1)[0], 0.0f);
  // copyTo overwrites those frames instead of adding to them.
  source.copyTo(destination);
  EXPECT_FLOAT_EQ(destination.channel(0)[3], 4.0f);
}

TEST(SignalBlock, DenormalNoiseIsTinyAndNonZero) {
  SignalBlock block(2, 256);
  block.addDenormalNoise();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i) {
      const float value = block.channel(c)[i];
      EXPECT_NE(value, 0.0f);
      EXPECT_LT(std::abs(value), 1.4e-20f);
      EXPECT_GT(std::abs(value), 6.7e-21f);
    }
}

// The noise is taken several samples at a time; whatever the block length,
// it must be the plain sequence of one random step per sample, channel 0
// first, continuing from call to call.
TEST(SignalBlock, DenormalNoiseFollowsOneRandomStepPerSample) {
  for (const std::int32_t frames : {1, 7, 8, 13, 256}) {
    SignalBlock block(2, frames);
    std::uint32_t state = block.noiseState;
    std::vector<float> expected[2] = {std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    // Two calls check that the sequence carries on and that the noise is added to what the block
    // already holds.
    for (int call = 0; call < 2; ++call) {
      block.addDenormalNoise();
      for (auto& channel : expected)
        for (float& sample : channel) {
          state = randomStep(state);
          sample += bitCast<float>((state & 0x9E7F0000u) | 0x1E000000u);
        }
    }
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(std::vector<float>(block.channel(c), block.channel(c) + frames), expected[c]) << frames << " frames";
    // The block's state must end where the reference's last step did.
    EXPECT_EQ(block.noiseState, state);
  }
}

}  // namespace
}  // namespace nightjar
