// Note names, values with units and parameter targets.
#include "tools/song_compiler/written_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <version>

namespace nightjar::song {

namespace {

// Reads the whole text as one finite double. A single leading plus is dropped first, and anything
// left over after the number makes it fail, so "+3.5" gives 3.5 but "3.5dB" gives nothing.
std::optional<double> parseNumber(std::string_view text) {
  // Checked before front() is read.
  if (text.empty()) return std::nullopt;
  // from_chars takes no leading plus, which people write for gains.
  if (text.front() == '+') text.remove_prefix(1);
  double number = 0.0;
#if defined(__cpp_lib_to_chars)
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The parse must reach the end of the text. Text such as "inf" or "nan" parses, but isfinite
  // turns it away.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
#else
  // The browser's standard library reads no floating-point text. strtod
  // rounds alike, once what it alone would take is turned away: spaces, a
  // second sign, hexadecimal, words.
  if (text.front() == '+' || text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
  // strtod needs a terminated string, and a string_view need not end in one, so the text is
  // copied.
  const std::string copy(text);
  char* end = nullptr;
  number = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(number)) return std::nullopt;
#endif
  return number;
}

// A value as a float, when it is one.
std::optional<float> asFloat(double number) {
  // A double beyond the float range would turn into infinity when cast. For example, 1e39 gives
  // nothing here.
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(number);
}

// The wording of the expected kind of value in messages, for example "a number in s".
std::string unitText(const ParameterInfo& parameter) {
  return parameter.unit.empty() ? std::string("a plain number") : "a number in " + std::string(parameter.unit);
}

// Only checks that the number fits a float. The range is checked later by withinRange, and only
// when choices is true.
ValueResult fromNumber(const ParameterInfo& parameter, double number) {
  const std::optional<float> value = asFloat(number);
  if (!value) return {std::nullopt, "'" + std::string(parameter.name) + "' is too large or not a number"};
  return {value, ""};
}

// Tries readings in order: named choices (only when choices is true), then note names for a "note"
// parameter, then a number with an optional unit after the first space. For example, "200 ms" for
// a parameter in "s" splits into "200" and "ms" and gives 0.2.
ValueResult fromText(const ParameterInfo& parameter, std::string_view text, bool choices) {
  if (choices) {
    for (const NamedValue& choice : parameter.namedValues) {
      if (choice.name == text) return {choice.value, ""};
    }
  }
  if (parameter.unit == "note") {
    if (const std::optional<int> note = parseNoteName(text)) return {static_cast<float>(*note), ""};
  }
  const std::size_t space = text.find(' ');
  const std::string_view numberText = text.substr(0, space);
  // The unit is trimmed, so extra spaces before or after it are accepted.
  const std::string_view unit = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
  if (const std::optional<double> number = parseNumber(numberText)) {
    // A number with no unit is taken to be in the parameter's own unit.
    if (unit == parameter.unit || unit.empty()) return fromNumber(parameter, *number);
    if (unit == "ms" && parameter.unit == "s") return fromNumber(parameter, *number * 0.001);
    // A number is read, but its unit is neither the parameter's own nor the ms-to-s case.
    return {std::nullopt,
            "'" + std::string(parameter.name) + "' is " + unitText(parameter) + ", not in " + std::string(unit)};
  }
  // The text is no number at all. The message lists the choices only where they could have
  // matched.
  std::string problem =
      "'" + std::string(text) + "' is not a value of '" + std::string(parameter.name) + "' (" + unitText(parameter);
  if (choices && !parameter.namedValues.empty()) {
    problem += ", or one of:";
    for (const NamedValue& choice : parameter.namedValues) problem += " " + std::string(choice.name);
  }
  return {std::nullopt, problem + ")"};
}

// Numbers go straight to fromNumber. Booleans match a choice named "on" or "off", and only when
// choices is true. Any other value is trimmed and read as text.
ValueResult writtenParameterValue(const ParameterInfo& parameter, const WrittenValue& written, bool choices) {
  if (const double* number = std::get_if<double>(&written.value)) return fromNumber(parameter, *number);
  if (const bool* on = std::get_if<bool>(&written.value)) {
    if (choices) {
      for (const NamedValue& choice : parameter.namedValues) {
        if (choice.name == (*on ? "on" : "off")) return {choice.value, ""};
      }
    }
    return {std::nullopt, "'" + std::string(parameter.name) + "' is not an on/off switch"};
  }
  return fromText(parameter, trim(std::get<std::string>(written.value)), choices);
}

// Writes a range bound for a message. The fallback tries 1, 2, and so on up to 9 significant
// digits and stops at the first text that reads back as the same float. For 0.1f, one digit
// already gives "0.1".
std::string shortest(float value) {
  char text[32];
#if defined(__cpp_lib_to_chars)
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  // On a conversion error the result is empty.
  return std::string(text, error == std::errc() ? end : text);
#else
  // The fewest significant digits that read back as the same float.
  constexpr int kMostFloatDigits = 9;
  for (int digits = 1;; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (digits == kMostFloatDigits || std::strtof(text, nullptr) == value) return text;
  }
#endif
}

// A value outside the parameter's range would reach the module clamped, so
// the song would not play what it says.
ValueResult withinRange(const ParameterInfo& parameter, ValueResult result) {
  // A failure passes through unchanged.
  if (!result.value) return result;
  const ParameterRange& range = parameter.range;
  // Both bounds are inclusive.
  if (*result.value >= range.lowest && *result.value <= range.highest) return result;
  const std::string unit = parameter.unit.empty() ? "" : " " + std::string(parameter.unit);
  return {std::nullopt, "'" + std::string(parameter.name) + "' must be between " + shortest(range.lowest) + " and " +
                            shortest(range.highest) + unit};
}

}  // namespace

// Strips spaces, tabs, CR and LF. Text made only of these gives an empty view. The result points
// into the caller's text, so that text must outlive it.
std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A leading minus is accepted, but not a plus. A value that overflows long long gives nothing.
std::optional<long long> parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Gives the MIDI-style number (octave + 1) × 12 + semitone. For example, "Db3" is (3 + 1) × 12 +
// (2 − 1) = 49.
std::optional<int> parseNoteName(std::string_view text) {
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  // With at least two characters, text[0] still exists once the letter is removed.
  if (text.size() < 2) return std::nullopt;
  const char letter = text[0];
  if (letter < 'A' || letter > 'G') return std::nullopt;
  // Indexed by how far the letter is past 'A'.
  int semitone = kSemitones[letter - 'A'];
  text.remove_prefix(1);
  if (text[0] == '#') {
    semitone += 1;
    text.remove_prefix(1);
  } else if (text[0] == 'b') {
    semitone -= 1;
    text.remove_prefix(1);
  }
  // If only an accidental followed the letter, the text is now empty and parseInteger refuses it.
  const std::optional<long long> octave = parseInteger(text);
  if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
  const long long note = (*octave + 1) * 12 + semitone;
  // Accidentals can push a note past the ends. "Cb-1" gives −1 and "G#9" gives 128, and both are
  // refused.
  if (note < 0 || note > 127) return std::nullopt;
  return static_cast<int>(note);
}

ValueResult parameterValue(const ParameterInfo& parameter, const WrittenValue& written, bool choices) {
  const ValueResult result = writtenParameterValue(parameter, written, choices);
  // The range check runs only with choices, so route amounts skip it.
  return choices ? withinRange(parameter, result) : result;
}

// The first word must be a graph name. Every graph except Settings then needs a slot from 0 to 255
// followed by whitespace. Exactly one parameter word must end the text. For example, "voice 4
// cutoff" gives slot 4 and "cutoff".
TargetResult parseTarget(std::string_view text) {
  text = trim(text);
  const std::size_t space = text.find_first_of(" \t");
  const std::string_view graphWord = text.substr(0, space);
  std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
  static constexpr Graph kGraphs[] = {Graph::Voice, Graph::Instrument, Graph::SharedModulation, Graph::VoiceModulation,
                                      Graph::Settings};
  for (const Graph graph : kGraphs) {
    if (graphName(graph) != graphWord) continue;
    ParameterTarget target;
    target.graph = graph;
    if (graph != Graph::Settings) {
      const std::size_t slotEnd = rest.find_first_of(" \t");
      const std::optional<long long> slot = parseInteger(rest.substr(0, slotEnd));
      // slotEnd being npos means nothing follows the slot, as in "voice 4".
      if (!slot || slotEnd == std::string_view::npos || *slot < 0 || *slot > 255) {
        return {std::nullopt, "'" + std::string(text) + "' needs a slot number and a parameter after '" +
                                  std::string(graphWord) + "'"};
      }
      target.slot = static_cast<int>(*slot);
      rest = trim(rest.substr(slotEnd));
    }
    // The parameter is missing, or more than one word follows.
    if (rest.empty() || rest.find_first_of(" \t") != std::string_view::npos) {
      return {std::nullopt, "'" + std::string(text) + "' does not end in one parameter name"};
    }
    target.parameter = std::string(rest);
    return {target, ""};
  }
  // Reached when the first word matches none of the graph names.
  return {std::nullopt, "'" + std::string(text) +
                            "' does not start with voice, instrument, shared-modulation, voice-modulation or settings"};
}

}  // namespace nightjar::song
