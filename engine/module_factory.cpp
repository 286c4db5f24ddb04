/*
 * Looks type codes up in the module registry, both to decide whether a graph role may hold a type
 * and to build modules. An unknown code is never allowed and builds nothing.
 */
#include "engine/module_factory.h"

#include "modules/module_registry.h"

namespace nightjar {

bool typeAllowedIn(std::int32_t typeCode, GraphRole role) {
  const ModuleTypeInfo* type = moduleTypeOfCode(typeCode);
  if (type == nullptr) return false;
  switch (role) {
    case GraphRole::Voice: return type->places.voice;
    case GraphRole::Instrument: return type->places.instrument;
    case GraphRole::SharedModulation: return type->places.sharedModulation;
    case GraphRole::VoiceModulation: return type->places.voiceModulation;
  }
  return false;
}

int disallowedTypeStatus(std::int32_t typeCode, GraphRole role) {
  switch (role) {
    // Sound graphs return the type code itself as the status; the two modulation roles return
    // fixed negative values.
    case GraphRole::SharedModulation: return -10;
    case GraphRole::VoiceModulation: return -11;
    default: return typeCode;
  }
}

std::unique_ptr<Module> createModule(std::int32_t typeCode, const ModulePlace& place) {
  const ModuleTypeInfo* type = moduleTypeOfCode(typeCode);
  return type != nullptr ? type->make(place) : nullptr;
}

}  // namespace nightjar
