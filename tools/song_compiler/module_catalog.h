// The names by which the song source addresses module types, their
// parameters and the instrument settings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nightjar::song {

// A named value of a parameter that selects a mode, a preset or a switch.
struct Choice {
  std::string_view name;
  float value;
};

struct ParameterInfo {
  std::string_view name;
  std::int32_t number;              // as received by setParameter, from 1
  std::string_view unit;            // "" for plain numbers
  std::int32_t modulationSlot = -1;  // parameter slot that routes modulate; -1: none
  std::span<const Choice> choices = {};
  // Posted when a higher-numbered parameter of the module is given and this
  // one is not: the value that leaves the module as if it had never been set.
  float fallback = 0.0f;
  // Filter types 9 and above read some modulation from another slot (-1: none).
  std::int32_t ladderModulationSlot = -1;
};

struct ModuleTypeInfo {
  std::int32_t typeCode;
  std::string_view name;
  std::int32_t inputCount;
  std::int32_t outputCount;
  std::span<const ParameterInfo> parameters;
};

// The module type of a name, or null.
const ModuleTypeInfo* moduleTypeNamed(std::string_view name);
const ModuleTypeInfo* moduleTypeOfCode(std::int32_t typeCode);

// The five values of an instrument's settings record.
std::span<const ParameterInfo> settingsParameters();

const ParameterInfo* parameterNamed(std::span<const ParameterInfo> parameters, std::string_view name);

// Filter types from this one on run on a ladder core.
inline constexpr float kFirstLadderFilterType = 9.0f;

}  // namespace nightjar::song
