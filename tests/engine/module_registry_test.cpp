#include "modules/module_registry.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/module_factory.h"
#include "engine/parameter_address.h"
#include "tests/engine/instrument_fixture.h"

namespace nightjar {
namespace {

using testing::connect;
using testing::create;

constexpr std::int32_t kVoiceKind = kVoiceGraphKind;
constexpr std::int32_t kInstrumentKind = kInstrumentGraphKind;
constexpr std::int32_t kModulationKind = kModulationGraphKind;
constexpr std::int32_t kSourceSlot = 1;  // the oscillator in every voice
constexpr std::int32_t kTestedSlot = 2;  // the module under test in a sound graph
constexpr std::int32_t kKeyTrackSlot = 16;
constexpr std::int32_t kTestedModulationSlot = 17;
constexpr std::int32_t kVoiceOutputSlot = 32;
constexpr std::int32_t kInstrumentOutputSlot = 29;
constexpr std::int32_t kBlocks = 6;

std::int32_t code(ModuleType type) { return static_cast<std::int32_t>(type); }

std::int32_t parameterAddress(std::int32_t kind, std::int32_t slot, std::int32_t number) {
  return ParameterAddress{kind, slot, number}.encoded();
}

// Where the patch below puts a module of the type: the graph kind and slot.
struct Placement {
  std::int32_t kind;
  std::int32_t slot;
};

Placement placementOf(const ModuleTypeInfo& type) {
  if (type.type == ModuleType::Oscillator) return {kVoiceKind, kSourceSlot};
  if (type.places.instrument) return {kInstrumentKind, kTestedSlot};
  if (type.places.voice) return {kVoiceKind, kTestedSlot};
  return {kModulationKind, kTestedModulationSlot};
}

constexpr std::int32_t kSharedLfoSlot = 3;

// The address by which a route names a modulation module as its source.
std::int32_t sourceAddress(std::int32_t slot) { return RouteSource{slot}.encoded(); }

// An oscillator in every voice through the tested module (when it is one
// that sounds) to the instrument's output; a modulation module is fed by a
// key tracker at every input and routed to the voice output's gain. With
// `modulationSource`, the graph of the tested module can be modulated from a
// key tracker (voice graphs) or a shared LFO (the instrument graph).
std::unique_ptr<Instrument> patchWith(const ModuleTypeInfo& type, bool modulationSource = false) {
  auto instrument = testing::makeInstrument();
  Instrument& patch = *instrument;
  const Placement place = placementOf(type);
  create(patch, kVoiceKind, code(ModuleType::Oscillator), kSourceSlot);
  create(patch, kVoiceKind, code(ModuleType::Mixer), kVoiceOutputSlot);
  create(patch, kInstrumentKind, code(ModuleType::VoiceMix), 0);
  create(patch, kInstrumentKind, code(ModuleType::Amplifier), kInstrumentOutputSlot);
  std::int32_t voiceEnd = kSourceSlot;
  std::int32_t instrumentEnd = 0;
  if (place.kind == kModulationKind || modulationSource) {
    create(patch, kModulationKind, code(ModuleType::KeyTrack), kKeyTrackSlot);
    create(patch, kModulationKind, code(ModuleType::Lfo), kSharedLfoSlot);
    patch.postSetParameter(parameterAddress(kModulationKind, kSharedLfoSlot, 3), 5.0f);  // rate
    patch.postSetParameter(parameterAddress(kModulationKind, kSharedLfoSlot, 4), 1.0f);  // amplitude
  }
  if (place.kind == kModulationKind) {
    create(patch, kModulationKind, type.code(), place.slot);
    for (std::int32_t input = 0; input < type.inputCount; ++input)
      connect(patch, kModulationKind, kKeyTrackSlot, place.slot, input);
    patch.postModRouting({.op = AddRoute,
                          .targetAddress = RouteTarget{kVoiceKind, kVoiceOutputSlot, 0}.encoded(),
                          .sourceAddress = sourceAddress(place.slot),
                          .amount = 6.0f});
  } else if (place.slot == kTestedSlot) {
    create(patch, place.kind, type.code(), place.slot);
    std::int32_t& end = place.kind == kVoiceKind ? voiceEnd : instrumentEnd;
    if (type.inputCount > 0) connect(patch, place.kind, end, place.slot, 0);
    end = place.slot;
  }
  connect(patch, kVoiceKind, voiceEnd, kVoiceOutputSlot, 0);
  connect(patch, kInstrumentKind, instrumentEnd, kInstrumentOutputSlot, 0);
  patch.consumeEvents(0);
  patch.prepareModules();
  return instrument;
}

struct Render {
  bool finite = true;
};

Render renderNote(Instrument& instrument) {
  SignalBlock bus(2, 256);
  Render result;
  instrument.postNoteOn(60, 100);
  for (int block = 0; block < kBlocks; ++block) {
    if (block == kBlocks / 2) instrument.postNoteOff(60);
    instrument.renderInstrument(bus);
    for (std::int32_t channel = 0; channel < 2; ++channel)
      for (std::int32_t j = 0; j < bus.frameCount; ++j)
        result.finite = result.finite && std::isfinite(bus.channel(channel)[j]);
  }
  return result;
}

TEST(ModuleRegistry, EachTypeBuildsTheModuleItDescribes) {
  for (const ModuleTypeInfo& type : moduleTypes()) {
    SCOPED_TRACE(std::string(type.name));
    EXPECT_EQ(moduleTypeNamed(type.name), &type);
    EXPECT_EQ(moduleTypeOfCode(type.code()), &type);
    auto instrument = patchWith(type);
    const Placement place = placementOf(type);
    const Module* module = place.kind == kInstrumentKind ? instrument->instrumentGraph.moduleAt(place.slot)
                           : place.kind == kVoiceKind    ? instrument->voice(0).voiceGraph.moduleAt(place.slot)
                                                         : instrument->voice(0).voiceModGraph.moduleAt(place.slot);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->typeCode(), type.code());
    EXPECT_EQ(module->inputCount(), type.inputCount);
    EXPECT_EQ(module->outputCount(), type.outputCount);

    std::set<std::int32_t> numbers;
    std::set<std::string_view> names;
    for (const ParameterInfo& parameter : type.parameters) {
      SCOPED_TRACE(std::string(parameter.name));
      EXPECT_TRUE(numbers.insert(parameter.number).second);
      EXPECT_TRUE(names.insert(parameter.name).second);
      EXPECT_LE(parameter.range.lowest, parameter.range.highest);
      EXPECT_EQ(clampToRange(parameter.startValue, parameter.range), parameter.startValue);
      for (const NamedValue& named : parameter.namedValues)
        EXPECT_EQ(clampToRange(named.value, parameter.range), named.value) << named.name;
      // A route reaches a parameter slot the module has.
      EXPECT_LT(parameter.modulationSlot, module->slotCount());
      EXPECT_LT(parameter.ladderModulationSlot, module->slotCount());
    }
    EXPECT_EQ(numbers.size(), type.parameters.size());
    // Parameters are numbered from 1 without a gap.
    if (!numbers.empty()) {
      EXPECT_EQ(*numbers.begin(), 1);
      EXPECT_EQ(*numbers.rbegin(), static_cast<std::int32_t>(numbers.size()));
    }
  }
}

TEST(ModuleRegistry, GraphsAdmitExactlyTheListedPlaces) {
  for (const ModuleTypeInfo& type : moduleTypes()) {
    SCOPED_TRACE(std::string(type.name));
    EXPECT_EQ(typeAllowedIn(type.code(), GraphRole::Voice), type.places.voice);
    EXPECT_EQ(typeAllowedIn(type.code(), GraphRole::Instrument), type.places.instrument);
    EXPECT_EQ(typeAllowedIn(type.code(), GraphRole::SharedModulation), type.places.sharedModulation);
    EXPECT_EQ(typeAllowedIn(type.code(), GraphRole::VoiceModulation), type.places.voiceModulation);
  }
  EXPECT_FALSE(typeAllowedIn(8, GraphRole::Voice));
  EXPECT_EQ(createModule(8, ModulePlace{nullptr, nullptr, 0, 8}), nullptr);
}

TEST(ParameterRanges, ClampHoldsValuesInsideAndTurnsNaNIntoTheLowest) {
  const ParameterRange range{-2.0f, 3.0f};
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float value, expected;
  } cases[] = {{-2.0f, -2.0f}, {0.5f, 0.5f},       {3.0f, 3.0f},     {-7.0f, -2.0f},
               {1e30f, 3.0f},  {-infinity, -2.0f}, {infinity, 3.0f}, {std::numeric_limits<float>::quiet_NaN(), -2.0f}};
  for (const auto& c : cases) EXPECT_EQ(clampToRange(c.value, range), c.expected) << c.value;
  EXPECT_EQ(clampedParameter(code(ModuleType::Reverb), 3, 1e7f), 500.0f);
  EXPECT_EQ(clampedParameter(99, 3, 1e7f), 1e7f);  // no such type: passed on
  EXPECT_EQ(clampedParameter(code(ModuleType::Reverb), 40, 1e7f), 1e7f);
}

// Every parameter of every type, at both ends of its range and far past
// them, set while a note plays: the instrument renders finite audio. A value
// that hung the renderer would stop this test, one that wrote out of bounds
// would fail it under the sanitizers.
TEST(ParameterRanges, EveryParameterAtItsExtremesRendersFiniteAudio) {
  const float infinity = std::numeric_limits<float>::infinity();
  for (const ModuleTypeInfo& type : moduleTypes()) {
    const Placement place = placementOf(type);
    for (const ParameterInfo& parameter : type.parameters) {
      const float values[] = {parameter.range.lowest,
                              parameter.range.highest,
                              -1e30f,
                              1e30f,
                              -infinity,
                              infinity,
                              std::numeric_limits<float>::quiet_NaN()};
      for (const float value : values) {
        SCOPED_TRACE(std::string(type.name) + " " + std::string(parameter.name) + " = " + std::to_string(value));
        auto instrument = patchWith(type);
        instrument->postSetParameter(parameterAddress(place.kind, place.slot, parameter.number), value);
        EXPECT_TRUE(renderNote(*instrument).finite);
      }
    }
  }
}

TEST(ParameterRanges, SettingsAtTheirExtremesRenderFiniteAudio) {
  for (const ParameterInfo& setting : instrumentSettings()) {
    for (const float value : {setting.range.lowest, setting.range.highest, -1e30f, 1e30f}) {
      SCOPED_TRACE(std::string(setting.name) + " = " + std::to_string(value));
      auto instrument = patchWith(*moduleTypeOfCode(code(ModuleType::Filter)));
      instrument->postSetParameter(parameterAddress(kSettingsKind, 0, setting.number), value);
      EXPECT_TRUE(renderNote(*instrument).finite);
    }
  }
}

// Modulation is added after the clamp, so a huge route must not reach a
// delay line, a loop or a table index unchecked either. Gains may then be
// infinite; what matters is that the render ends.
TEST(ParameterRanges, HugeModulationOfEveryRoutableParameterEnds) {
  for (const ModuleTypeInfo& type : moduleTypes()) {
    const Placement place = placementOf(type);
    if (place.kind == kModulationKind) continue;
    for (const ParameterInfo& parameter : type.parameters) {
      if (parameter.modulationSlot == kNoModulationSlot) continue;
      for (const float amount : {-1e30f, 1e30f}) {
        SCOPED_TRACE(std::string(type.name) + " " + std::string(parameter.name) + " x " + std::to_string(amount));
        auto instrument = patchWith(type, true);
        const std::int32_t source = place.kind == kVoiceKind ? kKeyTrackSlot : kSharedLfoSlot;
        const RouteTarget target{place.kind, place.slot, parameter.modulationSlot};
        instrument->postModRouting({.op = AddRoute,
                                    .targetAddress = target.encoded(),
                                    .sourceAddress = sourceAddress(source),
                                    .amount = amount});
        renderNote(*instrument);
      }
    }
  }
}

}  // namespace
}  // namespace nightjar
