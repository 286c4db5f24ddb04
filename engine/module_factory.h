// Building modules by type code, and which graph may hold which type.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/module.h"

namespace nightjar {

enum class GraphRole { Voice, VoiceModulation, Instrument, SharedModulation };

bool typeAllowedIn(std::int32_t typeCode, GraphRole role);

// The process's exit status when a patch creates a type where its graph does
// not allow it: the type code itself for sound graphs, -10 and -11 for the
// shared and per-voice modulation graphs.
int disallowedTypeStatus(std::int32_t typeCode, GraphRole role);

// Builds a module of an allowed type.
std::unique_ptr<Module> createModule(std::int32_t typeCode, const ModulePlace& place);

}  // namespace nightjar
