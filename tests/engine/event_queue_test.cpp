/*
 * Checks the instrument's event queue: which consumeEvents sweep an event's delay puts it in, that
 * events carried over from one sweep still run before events posted later, and that unknown event
 * types and posts beyond kQueueCapacity cause no harm. The instrument's glide time is the
 * observable, since a SetParameter to it lands directly in a field.
 */
#include <gtest/gtest.h>

#include "tests/engine/instrument_fixture.h"

namespace nightjar {
namespace {

// Glide time is a plain field of the instrument, so it shows when a
// SetParameter event was dispatched.
constexpr std::int32_t kGlideTimeAddress = 3000020;

TEST(EventQueue, DelayDecidesTheBlockAnEventTakesEffectIn) {
  struct Case {
    std::int32_t delay;
    int sweepsBeforeEffect;
  };
  // With sweeps of 256 frames, delays 3, 4 and 260 are expected to take effect after 0, 1 and 2
  // sweeps; the step from 3 to 4 is the boundary being pinned.
  for (const Case& c : {Case{3, 0}, Case{4, 1}, Case{260, 2}}) {
    auto instrument = testing::makeInstrument();
    instrument->post(Event{.type = SetParameter, .address = kGlideTimeAddress, .value = 7.0f, .delay = c.delay});
    int sweeps = 0;
    // At most five sweeps, so an event that never lands leaves sweeps at 5 and fails the
    // expectation.
    for (; sweeps < 5; ++sweeps) {
      instrument->consumeEvents(256);
      if (instrument->glideTime == 7.0f) break;
    }
    EXPECT_EQ(sweeps, c.sweepsBeforeEffect) << "delay " << c.delay;
  }
}

TEST(EventQueue, CarriedEventsKeepTheirOrderBeforeNewOnes) {
  auto instrument = testing::makeInstrument();
  instrument->post(Event{.type = SetParameter, .address = kGlideTimeAddress, .value = 1.0f, .delay = 300});
  instrument->post(Event{.type = SetParameter, .address = kGlideTimeAddress, .value = 2.0f, .delay = 300});
  // Both delay-300 events are still waiting after this sweep; in the next one they run first and
  // the undelayed 3.0 posted afterwards runs last and wins.
  instrument->consumeEvents(256);
  instrument->postSetParameter(kGlideTimeAddress, 3.0f);
  instrument->consumeEvents(256);
  EXPECT_EQ(instrument->glideTime, 3.0f);
}

TEST(EventQueue, UnknownTypesAndOverflowAreHarmless) {
  auto instrument = testing::makeInstrument();
  // The seven unknown events take queue slots too, so only kQueueCapacity - 7 of the SetParameter
  // posts fit, carrying values 0 to kQueueCapacity - 8.
  for (std::int32_t type : {3, 4, 5, 7, 8, 12, 99}) instrument->post(Event{.type = type});
  for (int i = 0; i < kQueueCapacity + 10; ++i) instrument->postSetParameter(kGlideTimeAddress, static_cast<float>(i));
  instrument->consumeEvents(256);
  // The events beyond capacity were dropped: the last one that fitted won.
  EXPECT_EQ(instrument->glideTime, static_cast<float>(kQueueCapacity - 8));
}

}  // namespace
}  // namespace nightjar
