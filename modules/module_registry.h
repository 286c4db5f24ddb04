// Every module type the synthesizer can build, as the engine's factory, the
// song compiler and the companion tool see it: its code and name, its inputs
// and outputs, the graphs it may stand in, and its parameters with their
// numbers, modulation slots, units, ranges, named values and start values.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "framework/module.h"

namespace nightjar {

// The codes the song image stores for each type.
enum class ModuleType : std::int32_t {
  Filter = 1,
  AmpEnvelope = 2,
  Mixer = 3,
  VoiceMix = 4,
  Amplifier = 5,
  Panner = 6,
  Splitter = 7,
  Echo = 10,
  Chorus = 11,
  Reverb = 12,
  Equalizer = 13,
  Waveshaper = 15,
  Oscillator = 16,
  Lfo = 17,
  Envelope = 18,
  KeyTrack = 22,
};

// A named value of a parameter that selects a mode, a preset or a switch.
struct NamedValue {
  std::string_view name;
  float value;
};

// The values a parameter may take, both ends included.
struct ParameterRange {
  float lowest;
  float highest;
};

inline constexpr std::int32_t kNoModulationSlot = -1;

struct ParameterInfo {
  std::string_view name;
  std::int32_t number;    // as received by setParameter, from 1
  std::string_view unit;  // "" for plain numbers
  ParameterRange range;
  std::int32_t modulationSlot = kNoModulationSlot;  // the parameter slot that routes modulate
  std::span<const NamedValue> namedValues = {};
  // The value that leaves the module as if the parameter had never been set:
  // posted when a higher-numbered parameter of the module is given and this one is not.
  float startValue = 0.0f;
  // Filter types from kFirstLadderFilterType on read some modulation from another slot.
  std::int32_t ladderModulationSlot = kNoModulationSlot;
};

// The graphs a type may be created in.
struct GraphPlaces {
  bool voice;
  bool instrument;
  bool sharedModulation;
  bool voiceModulation;
};

using ModuleMaker = std::unique_ptr<Module> (*)(const ModulePlace& place);

struct ModuleTypeInfo {
  ModuleType type;
  std::string_view name;
  std::int32_t inputCount;
  std::int32_t outputCount;
  GraphPlaces places;
  std::span<const ParameterInfo> parameters;
  ModuleMaker make;

  std::int32_t code() const { return static_cast<std::int32_t>(type); }
};

std::span<const ModuleTypeInfo> moduleTypes();
// Null when no type has this name or code.
const ModuleTypeInfo* moduleTypeNamed(std::string_view name);
const ModuleTypeInfo* moduleTypeOfCode(std::int32_t code);

// The play-mode fields of an instrument's settings record, by number.
enum SettingsParameter : std::int32_t {
  kPlayModeSetting = 1,
  kGlideTimeSetting,
  kGlideShapeSetting,
  kRetriggerVelocitySetting,
  kVelocityToLevelSetting,
};
std::span<const ParameterInfo> instrumentSettings();

// Null when the list has no parameter of this name or number.
const ParameterInfo* parameterNamed(std::span<const ParameterInfo> parameters, std::string_view name);
const ParameterInfo* parameterNumbered(std::span<const ParameterInfo> parameters, std::int32_t number);

// The nearest value inside the range; a NaN becomes the lowest.
float clampToRange(float value, const ParameterRange& range);

// What a parameter of a module of this type receives at run time: the value
// held inside the parameter's range, since modules trust their ranges
// (delay lines and loops are sized by them). Types and numbers the registry
// does not list pass unchanged.
float clampedParameter(std::int32_t typeCode, std::int32_t number, float value);
float clampedSetting(std::int32_t number, float value);

// Filter types from this one on run on a ladder core.
inline constexpr float kFirstLadderFilterType = 9.0f;

}  // namespace nightjar
