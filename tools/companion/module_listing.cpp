/*
 * Builds the Markdown reference of the module registry: an introduction, then a section for each
 * registered module type, and last a table of the instrument settings. Each section gives the
 * type's name and code, its input and output counts, the graphs it may stand in, and a table of
 * its parameters. Small helpers turn each field into text. Floats go through std::to_chars, so
 * they print in the shortest form that reads back as the same value.
 */
#include "tools/companion/module_listing.h"

#include <charconv>
#include <span>
#include <string_view>

#include "modules/module_registry.h"

namespace nightjar::companion {

namespace {

std::string number(float value) {
  char text[32];
  // to_chars writes no terminator, so the string is cut at end; if it fails, text serves as both
  // ends and the result is empty.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, error == std::errc() ? end : text);
}

std::string graphsOf(const GraphPlaces& places) {
  // The four graph kinds appear in this fixed order, separated by commas; a type allowed in none
  // of them gives an empty string.
  const std::pair<bool, std::string_view> graphs[] = {{places.voice, "voice"},
                                                      {places.instrument, "instrument"},
                                                      {places.sharedModulation, "shared-modulation"},
                                                      {places.voiceModulation, "voice-modulation"}};
  std::string text;
  for (const auto& [allowed, name] : graphs) {
    if (!allowed) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

std::string namedValuesOf(const ParameterInfo& parameter) {
  std::string text;
  for (const NamedValue& named : parameter.namedValues) {
    if (!text.empty()) text += ", ";
    text += std::string(named.name) + " = " + number(named.value);
  }
  return text;
}

std::string modulationOf(const ParameterInfo& parameter) {
  // A parameter has modulation exactly when it has a slot, and only those parameters can be the
  // target of a route.
  return parameter.modulationSlot == kNoModulationSlot ? "-" : "yes";
}

std::string parameterTable(std::span<const ParameterInfo> parameters) {
  std::string text =
      "| number | parameter | unit | range | start | modulation | named values |\n"
      "|---|---|---|---|---|---|---|\n";
  // One row per parameter, in the registry's order; a parameter with no named values ends with an
  // empty cell.
  for (const ParameterInfo& parameter : parameters) {
    text += "| " + std::to_string(parameter.number) + " | " + std::string(parameter.name) + " | " +
            std::string(parameter.unit) + " | " + number(parameter.range.lowest) + " .. " +
            number(parameter.range.highest) + " | " + number(parameter.startValue) + " | " + modulationOf(parameter) +
            " | " + namedValuesOf(parameter) + " |\n";
  }
  return text;
}

}  // namespace

std::string describeModuleTypes() {
  std::string text =
      "# Module types\n\n"
      "Printed by `nightjar-tool modules` from the module registry (`modules/module_registry.cpp`);\n"
      "regenerate this file with `build/nightjar-tool modules > docs/modules.md`.\n"
      "A value outside a parameter's range is an error in the song source. A parameter\n"
      "that a patch leaves out below the highest one it gives is posted at its start value.\n"
      "Parameters with modulation can be the target of a route.\n";
  for (const ModuleTypeInfo& type : moduleTypes()) {
    text += "\n## " + std::string(type.name) + " (type " + std::to_string(type.code()) + ")\n\n";
    text += std::to_string(type.inputCount) + " input(s), " + std::to_string(type.outputCount) +
            " output(s); stands in: " + graphsOf(type.places) + ".\n";
    if (type.parameters.empty()) {
      text += "No parameters.\n";
    } else {
      text += "\n" + parameterTable(type.parameters);
    }
  }
  text += "\n## settings\n\nThe instrument's play-mode fields, in a patch's `[settings]` table.\n\n" +
          parameterTable(instrumentSettings());
  return text;
}

}  // namespace nightjar::companion
