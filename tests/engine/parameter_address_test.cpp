/*
 * Checks that parameter and route addresses turn into stored integers and back. In every case
 * shown, the millions follow the graph kind, the thousands hold the slot and the tens hold the
 * parameter number, so 1003110 is number 11 of slot 3 in the instrument graph.
 */
#include "engine/parameter_address.h"

#include <gtest/gtest.h>

namespace nightjar {
namespace {

TEST(ParameterAddress, EncodesAndDecodesTheStoredNumbers) {
  const struct {
    std::int32_t stored;
    ParameterAddress address;
  } cases[] = {
      {1010, {kVoiceGraphKind, 1, 1}},
      {1003110, {kInstrumentGraphKind, 3, 11}},
      {2017020, {kModulationGraphKind, 17, 2}},
      {3000040, {kSettingsKind, 0, 4}},
  };
  for (const auto& c : cases) {
    // Labels any failure in this pass with the stored number under test.
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(c.address.encoded(), c.stored);
    const ParameterAddress decoded = ParameterAddress::decode(c.stored);
    EXPECT_EQ(decoded.graph, c.address.graph);
    EXPECT_EQ(decoded.slot, c.address.slot);
    EXPECT_EQ(decoded.number, c.address.number);
  }
  // The units digit is not part of the number: 1017 is parameter 1 of slot 1.
  EXPECT_EQ(ParameterAddress::decode(1017).number, 1);
}

TEST(RouteAddresses, TargetsNameTheSlotAndSourcesTheModule) {
  // 4001: record 0 of voice module 4; 32002: record 1 of the voice output.
  EXPECT_EQ(RouteTarget::decode(4001).slot, 4);
  EXPECT_EQ(RouteTarget::decode(4001).parameterSlot, 0);
  EXPECT_EQ(RouteTarget::decode(32002).parameterSlot, 1);
  EXPECT_EQ(RouteTarget::decode(1029001).graph, kInstrumentGraphKind);
  EXPECT_EQ((RouteTarget{kInstrumentGraphKind, 29, 0}.encoded()), 1029001);
  // A source keeps only its module slot: 17 sits in the thousands under a 2 in the millions, and
  // the low digits stay zero.
  EXPECT_EQ(RouteSource{17}.encoded(), 2017000);
  EXPECT_EQ(RouteSource::decode(2017000).slot, 17);
}

}  // namespace
}  // namespace nightjar
