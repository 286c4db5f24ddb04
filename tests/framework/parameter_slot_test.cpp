/*
 * Exercises one parameter slot of a test module: its smoothing of value changes and its summing of
 * modulation routes. The fixture module runs at 44100 Hz; before markProcessed a change applies at
 * once, and after it smoothParameterChange leaves a deviation that advanceSmoothing decays over a
 * block into smoothStep and smoothSlope. The modulation tests give a second module a control block
 * and read the summed routes back through modulationAt.
 */
#include "framework/parameter_slot.h"

#include <gtest/gtest.h>

#include "framework/module.h"

namespace nightjar {
namespace {

// Re-exports the two protected smoothing methods so the tests can drive them directly.
class Smoothed final : public Module {
 public:
  explicit Smoothed(const ModulePlace& place) : Module(place, 1, 0, 1) {}

  using Module::advanceSmoothing;
  using Module::smoothParameterChange;
};

struct SmoothingFixture : ::testing::Test {
  SmoothingFixture() { module.setSampleRate(44100.0f); }
  InstrumentContext instrument;
  Smoothed module{ModulePlace{nullptr, &instrument, 0, 99}};
  ParameterSlot& slot = module.parameterSlot(0);
};

TEST_F(SmoothingFixture, ChangesBeforeTheFirstBlockApplyAtOnce) {
  slot.smoothOffset = 3.0f;
  module.smoothParameterChange(0, 10.0f, 0.0f);
  EXPECT_EQ(slot.smoothOffset, 0.0f);
}

TEST_F(SmoothingFixture, DeviationDecaysExponentiallyWithASlewLimit) {
  module.markProcessed();
  struct Case {
    float deviation, expectedMove;
  };
  // A deviation of 1 moves by 0.1623 in 256 frames, a 16.23% decay. At that rate 1000 would move
  // by 162.3, but it is held to 58.05, and the move takes the deviation's sign.
  for (const Case& c : {Case{1000.0f, 58.05f}, Case{1.0f, 0.1623f}, Case{-1000.0f, -58.05f}}) {
    slot.resetSmoothing();
    module.smoothParameterChange(0, 0.0f, c.deviation);
    module.advanceSmoothing(256);
    EXPECT_NEAR(-slot.smoothStep, c.expectedMove, 0.01f) << c.deviation;
    // smoothSlope is the per-frame share of the block's smoothStep.
    EXPECT_FLOAT_EQ(slot.smoothSlope * 256.0f, slot.smoothStep);
  }
}

TEST_F(SmoothingFixture, TinyDeviationSnapsToZero) {
  slot.smoothOffset = 0.0000005f;
  slot.smoothStep = 1.0f;
  module.advanceSmoothing(256);
  EXPECT_EQ(slot.smoothOffset, 0.0f);
  EXPECT_EQ(slot.smoothStep, 0.0f);
  EXPECT_EQ(slot.smoothSlope, 0.0f);
}

TEST_F(SmoothingFixture, HugeValuesSwitchSmoothingOff) {
  module.markProcessed();
  slot.smoothOffset = 5.0f;
  module.smoothParameterChange(0, 2e8f, 0.0f);
  EXPECT_EQ(slot.smoothOffset, 0.0f);
}

TEST_F(SmoothingFixture, ModulationReadsTheSourceBlockByInterpolation) {
  InstrumentContext owner;
  Smoothed source{ModulePlace{nullptr, &owner, 0, 99}};
  SignalBlock control(1, 256);
  control.setControlRate(0.0f, 44100.0f, 256);
  control.channel(0)[0] = 0.25f;
  control.endValue = 0.75f;
  source.setOutputBlock(0, &control);

  EXPECT_EQ(slot.finestControl(256).count, 1);
  EXPECT_EQ(slot.finestControl(256).step, 256);
  // At frame 128 the control value is 0.25 + 0.5 × 128/256 = 0.5, and amount 2 makes it 1.0;
  // passing true also adds smoothOffset, giving 2.0.
  ASSERT_TRUE(slot.addRoute({&source, 2000000, 2.0f}));
  slot.smoothOffset = 1.0f;
  EXPECT_FLOAT_EQ(slot.modulationAt(128, false), 1.0f);
  EXPECT_FLOAT_EQ(slot.modulationAt(128, true), 2.0f);

  control.setControlRate(44100.0f / 4.0f, 44100.0f, 256);
  // finestControl follows the route's source block, so 256 frames at step 4 give 64 values.
  EXPECT_EQ(slot.finestControl(256).count, 64);
  EXPECT_EQ(slot.finestControl(256).step, 4);
}

TEST_F(SmoothingFixture, ModulationSumsRoutesPastAFreedOne) {
  InstrumentContext owner;
  Smoothed source{ModulePlace{nullptr, &owner, 0, 99}};
  SignalBlock control(1, 256);
  control.setControlRate(0.0f, 44100.0f, 256);
  control.channel(0)[0] = control.endValue = 1.0f;
  source.setOutputBlock(0, &control);

  for (float amount : {1.0f, 2.0f, 4.0f}) ASSERT_TRUE(slot.addRoute({&source, 2000000, amount}));
  slot.routes[1] = ModulationRoute{};
  // Only routes 0 and 2 still count: 1 + 4.
  EXPECT_EQ(slot.modulationAt(0, false), 5.0f);
  // The freed route is the first free one again.
  ASSERT_TRUE(slot.addRoute({&source, 2000000, 8.0f}));
  EXPECT_EQ(slot.routes[1].amount, 8.0f);
  EXPECT_EQ(slot.modulationAt(0, false), 13.0f);

  // Three routes are in use, so this fills every remaining route with a zero amount.
  for (int i = 3; i < kRoutesPerParameter; ++i) ASSERT_TRUE(slot.addRoute({&source, 2000000, 0.0f}));
  EXPECT_FALSE(slot.addRoute({&source, 2000000, 16.0f}));
  EXPECT_EQ(slot.modulationAt(0, false), 13.0f);
}

TEST(Ramp, GlidesLinearlyToItsTarget) {
  Ramp ramp;
  ramp.set(1.0f);
  // Four increments of (3 − 1) / 4 = 0.5 reach the target, and start keeps the glide's origin.
  ramp.glide(3.0f, 4);
  for (int i = 0; i < 4; ++i) ramp.current += ramp.increment;
  EXPECT_FLOAT_EQ(ramp.current, 3.0f);
  EXPECT_FLOAT_EQ(ramp.start, 1.0f);
}

}  // namespace
}  // namespace nightjar
