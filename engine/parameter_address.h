// Where a parameter change or a modulation route lands, and the decimal
// numbers the song image and the events carry for it. Decoding divides with
// truncation, so every stored number, however odd, names one place.
#pragma once

#include <cstdint>

namespace nightjar {

// The graph kinds an address starts with.
enum GraphKind : std::int32_t {
  kVoiceGraphKind = 0,
  kInstrumentGraphKind = 1,
  kModulationGraphKind = 2,
  kSettingsKind = 3,
};

// graph x 1000000 + slot x 1000 + number x 10 for a parameter change.
struct ParameterAddress {
  std::int32_t graph;
  std::int32_t slot;
  std::int32_t number;  // as setParameter receives it, from 1

  constexpr std::int32_t encoded() const { return graph * kGraphStep + slot * kSlotStep + number * kNumberStep; }
  static constexpr ParameterAddress decode(std::int32_t address) {
    const std::int32_t graph = address / kGraphStep;
    const std::int32_t rest = address - graph * kGraphStep;
    return {graph, rest / kSlotStep, (rest % kSlotStep) / kNumberStep};
  }

  static constexpr std::int32_t kGraphStep = 1000000;
  static constexpr std::int32_t kSlotStep = 1000;
  static constexpr std::int32_t kNumberStep = 10;
};

// graph x 1000000 + slot x 1000 + parameter slot + 1 for the target of a
// route: the ParameterSlot it modulates, not the parameter number.
struct RouteTarget {
  std::int32_t graph;
  std::int32_t slot;
  std::int32_t parameterSlot;

  constexpr std::int32_t encoded() const {
    return graph * ParameterAddress::kGraphStep + slot * ParameterAddress::kSlotStep + parameterSlot + 1;
  }
  static constexpr RouteTarget decode(std::int32_t address) {
    const std::int32_t graph = address / ParameterAddress::kGraphStep;
    const std::int32_t rest = address - graph * ParameterAddress::kGraphStep;
    return {graph, rest / ParameterAddress::kSlotStep, rest % ParameterAddress::kSlotStep - 1};
  }
};

// The source of a route, a modulation module: its address is also the key
// by which later route operations find the route.
struct RouteSource {
  std::int32_t slot;

  constexpr std::int32_t encoded() const {
    return kModulationGraphKind * ParameterAddress::kGraphStep + slot * ParameterAddress::kSlotStep;
  }
  static constexpr RouteSource decode(std::int32_t address) {
    return {(address % ParameterAddress::kGraphStep) / ParameterAddress::kSlotStep};
  }
};

}  // namespace nightjar
