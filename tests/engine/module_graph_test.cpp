/*
 * Exercises ModuleGraph through an instrument: the rule that connections run from lower to higher
 * slots, the marking of modules that reach the output, which modules processGraph runs, fatal
 * exits for types a graph forbids, silently ignored out-of-range commands, fan-out of kind-0
 * parameters to every voice, how routes pick shared or per-voice modulation sources, and a block
 * pool that rendering never enlarges. Patches are posted as commands and applied with
 * consumeEvents(0), and installed GateSource modules expose counters and the last values they
 * received.
 */
#include "engine/module_graph.h"

#include <gtest/gtest.h>

#include "tests/engine/instrument_fixture.h"

namespace nightjar {
namespace {

using testing::GateSource;

TEST(ModuleGraph, ConnectionFromAHigherSlotReadsAsUnconnectedAndMarksNothing) {
  auto instrument = testing::makeInstrument();
  Voice& voice = instrument->voice(0);
  // Sources in slots 20 and 2, with mixers created in slots 10 and 32; slot 2 is never connected.
  voice.voiceGraph.installModule(std::make_unique<GateSource>(ModulePlace{&voice, instrument.get(), 20, 99}));
  voice.voiceGraph.installModule(std::make_unique<GateSource>(ModulePlace{&voice, instrument.get(), 2, 99}));
  testing::create(*instrument, 0, 3, 10);
  testing::create(*instrument, 0, 3, 32);
  // Slot 20 is above slot 10, so this connection is dropped and the mixer's input reads as
  // unconnected with a null block.
  testing::connect(*instrument, 0, 20, 10, 0);  // from a higher slot: ignored
  testing::connect(*instrument, 0, 10, 32, 0);
  instrument->consumeEvents(0);

  Module& mixer = *voice.voiceGraph.moduleAt(10);
  auto& late = static_cast<GateSource&>(*voice.voiceGraph.moduleAt(20));
  auto& unreachable = static_cast<GateSource&>(*voice.voiceGraph.moduleAt(2));
  EXPECT_FALSE(mixer.inputConnected(0));
  EXPECT_EQ(mixer.inputBlock(0), nullptr);
  // The mixer reaches the output in slot 32 and is marked; slot 20 lost its only connection and is
  // not.
  EXPECT_TRUE(mixer.isMarked());
  EXPECT_FALSE(late.isMarked());
  // Even when ringing, an unmarked module does not make the graph sounding.
  late.ringing = true;
  voice.voiceGraph.refreshSounding();
  EXPECT_FALSE(voice.voiceGraph.sounding);

  // processGraph runs marked modules only, so neither slot 20 nor the unconnected slot 2 is
  // processed.
  voice.voiceGraph.processGraph(256);
  EXPECT_EQ(late.processCount, 0);
  EXPECT_EQ(unreachable.processCount, 0);
}

TEST(ModuleGraph, ModulationGraphsProcessEveryModule) {
  auto instrument = testing::makeInstrument();
  Voice& voice = instrument->voice(3);
  voice.voiceModGraph.installModule(std::make_unique<GateSource>(ModulePlace{&voice, instrument.get(), 17, 99}));
  instrument->sharedModGraph.installModule(std::make_unique<GateSource>(ModulePlace{nullptr, instrument.get(), 5, 99}));
  // Modulation graphs have no output to reach, yet each installed module is processed once per
  // call.
  voice.voiceModGraph.processGraph(256);
  instrument->sharedModGraph.processGraph(256);
  EXPECT_EQ(static_cast<GateSource&>(*voice.voiceModGraph.moduleAt(17)).processCount, 1);
  EXPECT_EQ(static_cast<GateSource&>(*instrument->sharedModGraph.moduleAt(5)).processCount, 1);
}

TEST(ModuleGraph, CreatingATypeWhereItsGraphForbidsItEndsTheProcess) {
  struct Case {
    std::int32_t kind, type, slot, status;
  };
  // Each case is kind, type, slot and the exit status the process must end with, e.g. type 2 in
  // the instrument graph exits with 2.
  for (const Case& c : {Case{1, 2, 3, 2}, Case{2, 18, 3, -10}, Case{2, 4, 20, -11}, Case{0, 12, 3, 12}}) {
    EXPECT_EXIT(
        {
          auto instrument = testing::makeInstrument();
          testing::create(*instrument, c.kind, c.type, c.slot);
          instrument->consumeEvents(0);
        },
        // POSIX reports the low 8 bits of the status, Windows all of it.
        [&c](int status) {
          // -10 reads as 246 on POSIX, hence both forms are accepted.
          return ::testing::ExitedWithCode(c.status & 0xFF)(status) || ::testing::ExitedWithCode(c.status)(status);
        },
        "")
        << "type " << c.type << " under kind " << c.kind;
  }
}

TEST(ModuleGraph, TypeSeventeenIsSharedBelowSlotSixteenAndPerVoiceAbove) {
  EXPECT_TRUE(typeAllowedIn(17, GraphRole::SharedModulation));
  EXPECT_TRUE(typeAllowedIn(17, GraphRole::VoiceModulation));
  EXPECT_FALSE(typeAllowedIn(18, GraphRole::SharedModulation));
}

TEST(ModuleGraph, OutOfRangeSlotsInputsAndOutputsAreIgnored) {
  auto instrument = testing::makeInstrument();
  // Slot 40, input 7, output 3, an empty source slot 9 and a parameter for slot 99 are all out of
  // range; the commands are dropped and the voice output stays unconnected.
  testing::create(*instrument, 0, 3, 40);
  testing::create(*instrument, 0, 3, 32);
  testing::create(*instrument, 0, 3, 5);
  testing::connect(*instrument, 0, 5, 32, 7);
  testing::connect(*instrument, 0, 5, 32, 0, 3);
  testing::connect(*instrument, 0, 9, 32, 0);
  instrument->postSetParameter(99 * 1000 + 10, 1.0f);
  instrument->consumeEvents(0);
  EXPECT_FALSE(instrument->voice(0).voiceGraph.moduleAt(32)->inputConnected(0));
}

TEST(ModuleGraph, KindZeroParameterReachesEveryVoice) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  // 1000 + 30 addresses parameter 3 of slot 1, and every voice's source receives it.
  instrument->postSetParameter(1000 + 30, 0.5f);
  instrument->consumeEvents(0);
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    EXPECT_EQ(testing::gateSource(*instrument, v).lastParameter, 3);
    EXPECT_EQ(testing::gateSource(*instrument, v).lastValue, 0.5f);
  }
}

TEST(ModuleGraph, RoutesFromLowSourcesAreSharedAndFromHighSourcesPerVoice) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  instrument->sharedModGraph.installModule(std::make_unique<GateSource>(ModulePlace{nullptr, instrument.get(), 5, 99}));
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    Voice& voice = instrument->voice(v);
    voice.voiceModGraph.installModule(std::make_unique<GateSource>(ModulePlace{&voice, instrument.get(), 17, 99}));
  }
  // 2005000 names modulation slot 5 and 2017000 slot 17: slot 5 resolves to the one shared module
  // for every voice, slot 17 to each voice's own module.
  instrument->postModRouting({.op = AddRoute, .targetAddress = 1001, .sourceAddress = 2005000, .amount = 2.0f});
  instrument->postModRouting({.op = AddRoute, .targetAddress = 1001, .sourceAddress = 2017000, .amount = 3.0f});
  instrument->consumeEvents(0);
  for (std::int32_t v = 0; v < kVoiceCount; ++v) {
    const auto& routes = testing::gateSource(*instrument, v).parameterSlot(0).routes;
    EXPECT_EQ(routes[0].source, instrument->sharedModGraph.moduleAt(5));
    EXPECT_EQ(routes[1].source, instrument->voice(v).voiceModGraph.moduleAt(17));
    EXPECT_EQ(routes[1].amount, 3.0f);
  }

  // RemoveRoute empties route 0, leaving a null source and address -1 without moving route 1 into
  // its place; SetAmount for 2009000, which has no route, changes nothing checked here.
  instrument->postModRouting({.op = SetAmount, .targetAddress = 1001, .sourceAddress = 2017000, .amount = 5.0f});
  instrument->postModRouting({.op = RemoveRoute, .targetAddress = 1001, .sourceAddress = 2005000});
  instrument->postModRouting({.op = SetAmount, .targetAddress = 1001, .sourceAddress = 2009000, .amount = 9.0f});
  instrument->consumeEvents(0);
  const auto& routes = testing::gateSource(*instrument, 4).parameterSlot(0).routes;
  EXPECT_EQ(routes[0].source, nullptr);
  EXPECT_EQ(routes[0].sourceAddress, -1);
  EXPECT_EQ(routes[1].amount, 5.0f);
}

TEST(ModuleGraph, OneSmallPoolServesAllGraphsAndRenderingTakesNoBlocks) {
  auto instrument = testing::makeInstrument();
  testing::buildGatePatch(*instrument);
  testing::create(*instrument, 0, 3, 9);
  testing::connect(*instrument, 0, 1, 9, 0);
  testing::connect(*instrument, 0, 9, 32, 1);
  testing::create(*instrument, 1, 3, 14);
  testing::connect(*instrument, 1, 0, 14, 0);
  testing::connect(*instrument, 1, 14, 29, 0);
  instrument->consumeEvents(0);
  // With the voice chain 1 → 9 → 32 and the instrument chain 0 → 14 → 29, every graph shares a
  // pool of no more than four blocks.
  const std::int32_t blocks = instrument->pool.blockCount();
  EXPECT_LE(blocks, 4);

  SignalBlock bus(2, 256);
  for (int n = 0; n < 8; ++n) instrument->postNoteOn(60 + n, 100);
  for (int b = 0; b < 20; ++b) instrument->renderInstrument(bus);
  // Eight notes over 20 rendered blocks must not take a single block more from the pool.
  EXPECT_EQ(instrument->pool.blockCount(), blocks);
}

}  // namespace
}  // namespace nightjar
