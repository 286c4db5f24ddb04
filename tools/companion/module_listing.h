// The reference of every module type that `nightjar-tool modules` prints and
// docs/modules.md holds: parameters, units, ranges and named values.
#pragma once

#include <string>

namespace nightjar::companion {

// Markdown, from the module registry.
std::string describeModuleTypes();

}  // namespace nightjar::companion
