// The song as written in its source folder: patches, patterns and order
// lists, checked for form but not yet against one another.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "tools/song_compiler/diagnostics.h"
#include "modules/module_registry.h"

namespace nightjar::song {

inline constexpr int kPatternRowLimit = 64;

// The graphs a patch places modules in, and the instrument's settings.
enum class Graph { Voice, Instrument, SharedModulation, VoiceModulation, Settings };

// The graph kind that addresses and patch commands carry.
int graphKind(Graph graph);
std::string_view graphName(Graph graph);

// A parameter value as written: a number, an on/off switch, or a word or
// a number with its unit.
struct WrittenValue {
  std::variant<double, bool, std::string> value;
};

// "voice 4 cutoff": a parameter of the module in one slot of one graph, or
// "settings glide-time".
struct ParameterTarget {
  Graph graph = Graph::Voice;
  int slot = 0;
  std::string parameter;
};

struct ConnectionSource {
  int destInput = 0;  // from 0, as the patch command carries it
  int sourceSlot = 0;
  int sourceOutput = 0;  // from 0
  SourceLocation where;
};

struct RouteSource {
  ParameterTarget target;
  WrittenValue amount;
  SourceLocation where;
};

struct ModuleSource {
  Graph graph = Graph::Voice;
  int slot = 0;
  const ModuleTypeInfo* type = nullptr;
  std::vector<float> parameters;  // parameters 1..size
  std::vector<ConnectionSource> connections;
  std::vector<RouteSource> routes;
  SourceLocation where;
};

struct PatchSource {
  std::vector<ModuleSource> modules;
  std::vector<float> settings;  // settings 1..size
};

struct NoteSource {
  int note = 0;
  int velocity = 0;
  int length = 0;
};

struct ChangeSource {
  ParameterTarget target;
  WrittenValue value;
};

struct EventSource {
  int row = 0;
  std::variant<NoteSource, ChangeSource> event;
  SourceLocation where;
};

struct PatternSource {
  std::string name;
  int rows = kPatternRowLimit;
  std::vector<EventSource> events;  // in row order; events of one row as written
  SourceLocation where;
};

struct OrderEntry {
  std::string pattern;  // "-" is the empty pattern
  SourceLocation where;
};

struct InstrumentSource {
  std::string name;
  PatchSource patch;
  std::vector<OrderEntry> order;
  SourceLocation where;
};

// A named part of the arrangement, from its first order position to the
// next section's.
struct SectionSource {
  std::string name;
  int position = 0;
  SourceLocation where;
};

struct SongSource {
  double tempo = 0.0;
  std::vector<int> positionRows;
  std::vector<SectionSource> sections;  // the first starts at position 0; may be empty
  std::vector<InstrumentSource> instruments;
  std::map<std::string, PatternSource> patterns;
  SourceLocation where;
};

// The name of the pattern without events, present in every song.
inline constexpr std::string_view kEmptyPatternName = "-";

}  // namespace nightjar::song
