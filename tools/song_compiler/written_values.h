// Reading the small words of the song source: note names, parameter values
// with their units, and parameter targets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "modules/module_registry.h"
#include "tools/song_compiler/song_source.h"

namespace nightjar::song {

// "C4" is 60 and "A4" 69 (440 Hz); "C#3", "Db3" and "C-1" (0) are read too.
std::optional<int> parseNoteName(std::string_view text);

// An integer written in decimal, nothing else around it.
std::optional<long long> parseInteger(std::string_view text);

// The value setParameter receives for a written value, or why there is none.
// Route amounts take numbers and units only: `choices` false.
struct ValueResult {
  std::optional<float> value;
  std::string problem;
};
ValueResult parameterValue(const ParameterInfo& parameter, const WrittenValue& written, bool choices = true);

// "voice 4 cutoff", "instrument 29 gain", "shared-modulation 3 rate",
// "voice-modulation 16 attack" or "settings glide-time".
struct TargetResult {
  std::optional<ParameterTarget> target;
  std::string problem;
};
TargetResult parseTarget(std::string_view text);

std::string_view trim(std::string_view text);

}  // namespace nightjar::song
