// Compiles the song source into the song image's tables: patches into
// module records, patterns (each distinct one stored once) into event
// tables, and checks every limit the player relies on.
#include "tools/song_compiler/song_tables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "engine/parameter_address.h"
#include "framework/parameter_slot.h"
#include "song_image/module_records.h"
#include "tools/song_compiler/song_reader.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::song {

namespace {

// All modulation modules share one kind: slots below 16 count as shared-modulation and slots from
// 16 up as voice-modulation, as resolveTarget and compileRoute check.
constexpr int kFirstVoiceModulationSlot = 16;
// Ids count from 0, and the empty pattern takes id 0, so storePattern reports when a pattern is
// given id 256.
constexpr int kPatternIdLimit = 256;  // the order list stores pattern numbers in a byte

// Used for parameter changes in patterns; routes encode a RouteTarget with the modulation slot
// instead of the parameter number.
std::int32_t parameterAddress(int kind, int slot, int number) { return ParameterAddress{kind, slot, number}.encoded(); }

// The kind indexes the four names in graphKind's order, so slotName(1, 0) gives "instrument slot
// 0".
std::string slotName(int kind, int slot) {
  static constexpr std::string_view kKindNames[] = {"voice", "instrument", "modulation", "settings"};
  return std::string(kKindNames[kind]) + " slot " + std::to_string(slot);
}

// One instrument's modules by graph kind and slot.
class PatchIndex {
 public:
  // Both modulation graphs map to one kind here, so a shared-modulation and a voice-modulation
  // module in the same slot collide. On a duplicate, the first module stays indexed and the error
  // points back to its line.
  PatchIndex(const InstrumentSource& instrument, Diagnostics& diagnostics) {
    for (const ModuleSource& module : instrument.patch.modules) {
      auto [existing, added] = slots_[graphKind(module.graph)].emplace(module.slot, &module);
      if (!added) {
        diagnostics.error(module.where, slotName(graphKind(module.graph), module.slot) + " is already used at line " +
                                            std::to_string(existing->second->where.line));
      }
    }
  }

  // Returns null for an empty slot and for any kind without a module map, which includes the
  // settings kind.
  const ModuleSource* at(int kind, int slot) const {
    if (kind < 0 || kind >= kModulationKind + 1) return nullptr;
    const auto found = slots_[kind].find(slot);
    return found == slots_[kind].end() ? nullptr : found->second;
  }

  // The modules of one kind in slot order.
  const std::map<int, const ModuleSource*>& ofKind(int kind) const { return slots_[kind]; }

 private:
  // std::map keeps each kind in ascending slot order, so ofKind yields modules in slot order and
  // begin() is the lowest slot.
  std::map<int, const ModuleSource*> slots_[kModulationKind + 1];
};

// Where a target named in a route or a parameter change lands in one patch.
struct ResolvedTarget {
  // Only a settings target leaves this null; compileRoute dereferences it because it rejects
  // settings targets before resolving.
  const ModuleSource* module = nullptr;  // null for the settings
  const ParameterInfo* parameter = nullptr;
  // The graph kind of the target, with both modulation graphs giving the same kind.
  int kind = 0;
};

// Checks run in this order: settings name, modulation slot range, occupied slot, then parameter
// name. On failure it returns nothing and leaves the reason in problem for the caller to report.
std::optional<ResolvedTarget> resolveTarget(const PatchIndex& patch, const ParameterTarget& target,
                                            const std::string& instrument, std::string& problem) {
  if (target.graph == Graph::Settings) {
    const ParameterInfo* parameter = parameterNamed(instrumentSettings(), target.parameter);
    if (parameter == nullptr) {
      problem = "the settings have no parameter '" + target.parameter + "'";
      return std::nullopt;
    }
    return ResolvedTarget{nullptr, parameter, kSettingsKind};
  }
  const int kind = graphKind(target.graph);
  // For example, slot 16 named as shared-modulation, or slot 3 named as voice-modulation, is
  // rejected before the patch is searched.
  const bool voiceModulationSlot = target.slot >= kFirstVoiceModulationSlot;
  if ((target.graph == Graph::SharedModulation && voiceModulationSlot) ||
      (target.graph == Graph::VoiceModulation && !voiceModulationSlot)) {
    problem = "slot " + std::to_string(target.slot) + " is not a " + std::string(graphName(target.graph)) + " slot";
    return std::nullopt;
  }
  const ModuleSource* module = patch.at(kind, target.slot);
  if (module == nullptr) {
    problem = "instrument '" + instrument + "' has no module in " + std::string(graphName(target.graph)) + " slot " +
              std::to_string(target.slot);
    return std::nullopt;
  }
  // The parameter is looked up by name in the module's own type, so the same name can mean
  // different parameters on different module types.
  const ParameterInfo* parameter = parameterNamed(module->type->parameters, target.parameter);
  if (parameter == nullptr) {
    problem = "the " + std::string(module->type->name) + " in " + std::string(graphName(target.graph)) + " slot " +
              std::to_string(target.slot) + " of instrument '" + instrument + "' has no parameter '" +
              target.parameter + "'";
    return std::nullopt;
  }
  return ResolvedTarget{module, parameter, kind};
}

// The parameter slot a route reaches: filters of the ladder types read
// some modulation from other slots than the cascade types.
int modulationSlotOf(const ModuleSource& module, const ParameterInfo& parameter) {
  // parameters[0] is parameter 1, the filter's type value; a filter with no parameters counts as a
  // cascade type.
  const bool ladder = module.type->type == ModuleType::Filter && !module.parameters.empty() &&
                      module.parameters[0] >= kFirstLadderFilterType;
  // A negative slot means the parameter cannot be modulated, which compileRoute reports.
  return ladder ? parameter.ladderModulationSlot : parameter.modulationSlot;
}

// Appends one instrument's module records, connections, parameter values and routes to the shared
// tables, so instruments must be compiled in their song order.
class PatchCompiler {
 public:
  PatchCompiler(const InstrumentSource& instrument, const PatchIndex& patch, SongTables& tables,
                Diagnostics& diagnostics)
      : instrument_(instrument), patch_(patch), tables_(tables), diagnostics_(diagnostics) {}

  // For each kind it writes the module count, then each module's record in slot order. After that
  // comes a settings record: slot 0, kNoModule, the settings count and no connections.
  void compile() {
    checkVoiceMix();
    int startupEvents = 0;
    for (int kind = 0; kind <= kModulationKind; ++kind) {
      const auto& modules = patch_.ofKind(kind);
      // One count byte per kind, followed later by one for the settings, so each instrument adds
      // kModulationKind + 2 counts.
      tables_.moduleCounts.push_back(static_cast<std::uint8_t>(modules.size()));
      tables_.figures.recordsByKind[kind] += static_cast<int>(modules.size());
      for (const auto& [slot, module] : modules) startupEvents += compileModule(kind, *module);
    }
    const std::vector<float>& settings = instrument_.patch.settings;
    tables_.moduleCounts.push_back(1);
    tables_.figures.recordsByKind[kSettingsKind] += 1;
    tables_.moduleRecords.insert(tables_.moduleRecords.end(),
                                 {0, kNoModule, static_cast<std::uint8_t>(settings.size()), 0});
    tables_.parameterValues.insert(tables_.parameterValues.end(), settings.begin(), settings.end());
    // Each setting is posted as one start-up event, just like each module parameter.
    startupEvents += static_cast<int>(settings.size());
    if (startupEvents > kStartupEventLimit) {
      diagnostics_.error(instrument_.where,
                         "instrument '" + instrument_.name + "' posts " + std::to_string(startupEvents) +
                             " patch events at start-up, more than " + std::to_string(kStartupEventLimit));
    }
    tables_.figures.mostStartupEvents = std::max(tables_.figures.mostStartupEvents, startupEvents);
  }

 private:
  // Two checks: a voice-mix anywhere but slot 0 is an error, and a non-empty voice graph needs a
  // voice-mix in instrument slot 0.
  void checkVoiceMix() {
    for (const ModuleSource& module : instrument_.patch.modules) {
      if (module.type->type == ModuleType::VoiceMix && module.slot != 0) {
        diagnostics_.error(module.where, "a voice-mix belongs in instrument slot 0, where the voices are summed");
      }
    }
    // Kind 1 is the instrument graph.
    const ModuleSource* mix = patch_.at(1, 0);
    // An instrument with no voice modules needs no voice-mix; the error is placed at the
    // lowest-slot voice module.
    if (!patch_.ofKind(0).empty() && (mix == nullptr || mix->type->type != ModuleType::VoiceMix)) {
      diagnostics_.error(
          patch_.ofKind(0).begin()->second->where,
          "the voices of instrument '" + instrument_.name + "' are never heard: instrument slot 0 holds no voice-mix");
    }
  }

  // Appends the module's record and its entries; returns its start-up events.
  int compileModule(int kind, const ModuleSource& module) {
    // Sizes are measured before and after, because connections and routes that fail their checks
    // are skipped, so the counts hold only entries that were really appended.
    const std::size_t routesBefore = tables_.routingList.size();
    const std::size_t connectionsBefore = tables_.connectionList.size();
    for (const ConnectionSource& connection : module.connections) compileConnection(kind, module, connection);
    // Routes are compiled only for modulation modules; routes written on other kinds add nothing.
    if (kind == kModulationKind) {
      for (const RouteSource& route : module.routes) compileRoute(module, route);
    }
    // Each connection takes three bytes: input, source slot and source output.
    const std::size_t connections = (tables_.connectionList.size() - connectionsBefore) / 3;
    const std::size_t routes = tables_.routingList.size() - routesBefore;
    if (routes > 255) diagnostics_.error(module.where, "a module may have at most 255 routes");
    // Four bytes: slot, type code, parameter count and connection count. A modulation record gets
    // a fifth byte, the route count.
    tables_.moduleRecords.insert(
        tables_.moduleRecords.end(),
        {static_cast<std::uint8_t>(module.slot), static_cast<std::uint8_t>(module.type->code()),
         static_cast<std::uint8_t>(module.parameters.size()), static_cast<std::uint8_t>(connections)});
    if (kind == kModulationKind) tables_.moduleRecords.push_back(static_cast<std::uint8_t>(routes));
    tables_.parameterValues.insert(tables_.parameterValues.end(), module.parameters.begin(), module.parameters.end());
    countModule(kind, module.type->code());
    // One event for the module itself, plus one per connection, parameter and route; for example,
    // 2 connections, 5 parameters and 1 route give 9.
    return 1 + static_cast<int>(connections + module.parameters.size() + routes);
  }

  void compileConnection(int kind, const ModuleSource& module, const ConnectionSource& connection) {
    // A source must sit in a strictly lower slot, so slot 3 cannot read slot 3 or slot 5; this
    // keeps each graph computable in slot order.
    if (connection.sourceSlot >= module.slot) {
      diagnostics_.error(connection.where, "input " + std::to_string(connection.destInput + 1) + " of " +
                                               slotName(kind, module.slot) + " reads slot " +
                                               std::to_string(connection.sourceSlot) +
                                               ": a source must sit in a lower slot");
      return;
    }
    const ModuleSource* source = patch_.at(kind, connection.sourceSlot);
    if (source == nullptr) {
      diagnostics_.error(connection.where, "input " + std::to_string(connection.destInput + 1) + " of " +
                                               slotName(kind, module.slot) + " reads the empty " +
                                               slotName(kind, connection.sourceSlot));
      return;
    }
    // sourceOutput counts from 0, so output 2 (index 1) of a one-output module is rejected.
    if (connection.sourceOutput >= source->type->outputCount) {
      diagnostics_.error(connection.where, "output " + std::to_string(connection.sourceOutput + 1) +
                                               " is out of range: the " + std::string(source->type->name) + " in " +
                                               slotName(kind, source->slot) + " has " +
                                               std::to_string(source->type->outputCount) + " output(s)");
      return;
    }
    tables_.connectionList.insert(tables_.connectionList.end(), {static_cast<std::uint8_t>(connection.destInput),
                                                                 static_cast<std::uint8_t>(connection.sourceSlot),
                                                                 static_cast<std::uint8_t>(connection.sourceOutput)});
  }

  // Checks run from cheapest to costliest, and the first failure ends the route: target graph,
  // modulator graph, target lookup, modulatability, amount, and finally the per-parameter count.
  void compileRoute(const ModuleSource& module, const RouteSource& route) {
    if (route.target.graph != Graph::Voice && route.target.graph != Graph::Instrument) {
      diagnostics_.error(route.where, "routes reach parameters of the voice and instrument graphs only");
      return;
    }
    // A voice-modulation module lives in slot 16 or above.
    if (route.target.graph == Graph::Instrument && module.slot >= kFirstVoiceModulationSlot) {
      diagnostics_.error(route.where,
                         "a voice-modulation module cannot modulate the instrument graph; use a shared-modulation one");
      return;
    }
    std::string problem;
    // The target graph is voice or instrument here, so a resolved target always has a module.
    const std::optional<ResolvedTarget> target = resolveTarget(patch_, route.target, instrument_.name, problem);
    if (!target) {
      diagnostics_.error(route.where, "route to an empty or unknown target: " + problem);
      return;
    }
    const int slot = modulationSlotOf(*target->module, *target->parameter);
    if (slot < 0) {
      diagnostics_.error(route.where, "'" + route.target.parameter + "' of the " +
                                          std::string(target->module->type->name) + " cannot be modulated");
      return;
    }
    const ValueResult amount = parameterValue(*target->parameter, route.amount, false);
    if (!amount.value) {
      diagnostics_.error(route.where, amount.problem);
      return;
    }
    // Routes are counted per kind, slot and modulation slot, so parameters that share a modulation
    // slot share the limit. Every route past the limit is reported, not only the first.
    if (++routesPerSlot_[{target->kind, route.target.slot, slot}] > kRoutesPerParameter) {
      diagnostics_.error(route.where, "more than 10 routes reach '" + route.target.parameter + "' in " +
                                          slotName(target->kind, route.target.slot));
    }
    // The address carries the modulation slot, not the parameter number used by parameter changes.
    const std::int32_t address = RouteTarget{target->kind, route.target.slot, slot}.encoded();
    tables_.routingList.push_back({address, *amount.value});
  }

  // Linear search of a small vector of type codes; compileSong sorts it by type code at the end.
  void countModule(int kind, int typeCode) {
    auto& byType = tables_.figures.modulesByType;
    auto found = std::find_if(byType.begin(), byType.end(), [&](const auto& entry) { return entry.first == typeCode; });
    if (found == byType.end()) {
      byType.push_back({typeCode, {}});
      found = byType.end() - 1;
    }
    found->second[kind] += 1;
  }

  const InstrumentSource& instrument_;
  const PatchIndex& patch_;
  SongTables& tables_;
  Diagnostics& diagnostics_;
  // Counts routes per target across all modulation modules of this instrument.
  std::map<std::tuple<int, int, int>, int> routesPerSlot_;
};

// A pattern's events as one instrument plays them.
struct ResolvedEvent {
  int row = 0;
  bool isNote = true;
  // Meaningful only when isNote is set; change is meaningful only when it is clear.
  NoteSource note;
  ParameterChange change{};
  SourceLocation where;
};

struct ResolvedPattern {
  std::vector<ResolvedEvent> events;
  // Cleared when any parameter change failed to resolve; such a pattern is not stored, and its
  // position plays pattern 0.
  bool valid = true;
};

// Builds the order list, position lengths and distinct pattern tables for all instruments, and
// checks per-row limits as the player counts them.
class ScoreCompiler {
 public:
  ScoreCompiler(const SongSource& source, const std::vector<PatchIndex>& patches, SongTables& tables,
                Diagnostics& diagnostics)
      : source_(source), patches_(patches), tables_(tables), diagnostics_(diagnostics) {}

  void compile() {
    // Each position length is stored as 16 bits.
    for (const int rows : source_.positionRows) tables_.positionLengths.push_back(static_cast<std::uint16_t>(rows));
    // stored_ is empty, so this gets id 0; any pattern with no events later gets the same key and
    // the same id.
    storePattern({});  // pattern 0, the empty one
    for (std::size_t i = 0; i < source_.instruments.size(); ++i) compileInstrument(i);
  }

 private:
  // Row lists of one instrument, counted as the player will fill them.
  struct RowCounts {
    // Counts per absolute song row, one array per row list.
    std::array<int, kSongRows> noteOns{}, noteOffs{}, changes{};
    // Lets each overflowing row of each list be reported once.
    std::set<std::pair<int, int>> reported;  // (list, row)
  };

  // Writes exactly kOrderPositions ids per instrument, with positions past the instrument's order
  // as pattern 0. This needs positionRows to hold at least kOrderPositions entries. base is the
  // song row where position k starts.
  void compileInstrument(std::size_t i) {
    const InstrumentSource& instrument = source_.instruments[i];
    auto counts = std::make_unique<RowCounts>();
    int base = 0;
    for (int k = 0; k < kOrderPositions; ++k) {
      const int positionRows = source_.positionRows[k];
      int id = 0;
      if (k < static_cast<int>(instrument.order.size())) {
        const OrderEntry& entry = instrument.order[k];
        // A null result has already been reported, so the position falls back to id 0 to keep the
        // order list full.
        if (const ResolvedPattern* pattern = resolve(entry, i)) {
          checkPlacement(*pattern, entry, k, positionRows);
          countRows(*pattern, instrument, base, *counts);
          id = storePattern(*pattern);
        }
      }
      tables_.orderList.push_back(static_cast<std::uint8_t>(id));
      base += positionRows;
    }
  }

  // The "-" entry gives the shared empty pattern without a lookup. Other patterns are cached per
  // pattern and instrument, because the same parameter names resolve against each instrument's own
  // patch.
  const ResolvedPattern* resolve(const OrderEntry& entry, std::size_t instrument) {
    if (entry.pattern == kEmptyPatternName) return &kEmpty;
    const auto found = source_.patterns.find(entry.pattern);
    if (found == source_.patterns.end()) {
      diagnostics_.error(entry.where, "unknown pattern '" + entry.pattern + "'");
      return nullptr;
    }
    auto [cached, added] = resolved_.try_emplace({entry.pattern, instrument});
    // Resolved only once per pair, so errors in a pattern are reported once per instrument that
    // uses it.
    if (added) cached->second = resolvePattern(found->second, instrument);
    return cached->second.valid ? &cached->second : nullptr;
  }

  ResolvedPattern resolvePattern(const PatternSource& pattern, std::size_t instrument) {
    ResolvedPattern result;
    const InstrumentSource& owner = source_.instruments[instrument];
    for (const EventSource& event : pattern.events) {
      // Starts as a note; a change clears isNote once it resolves.
      ResolvedEvent resolvedEvent{event.row, true, {}, {}, event.where};
      if (const NoteSource* note = std::get_if<NoteSource>(&event.event)) {
        resolvedEvent.note = *note;
      } else {
        const ChangeSource& change = std::get<ChangeSource>(event.event);
        std::string problem;
        const std::optional<ResolvedTarget> target =
            resolveTarget(patches_[instrument], change.target, owner.name, problem);
        if (!target) {
          diagnostics_.error(event.where, problem);
          result.valid = false;
          // Failing events are dropped, but the remaining ones are still checked so that every
          // error is reported.
          continue;
        }
        const ValueResult value = parameterValue(*target->parameter, change.value);
        if (!value.value) {
          diagnostics_.error(event.where, value.problem);
          result.valid = false;
          continue;
        }
        resolvedEvent.isNote = false;
        // The address uses the parameter number, unlike routes, which use the modulation slot.
        resolvedEvent.change = {parameterAddress(target->kind, change.target.slot, target->parameter->number),
                                *value.value};
      }
      result.events.push_back(resolvedEvent);
    }
    return result;
  }

  void checkPlacement(const ResolvedPattern& pattern, const OrderEntry& entry, int position, int positionRows) {
    // Events are in row order, so the last one has the highest row; for example, an event in row
    // 40 does not fit a 32-row position.
    if (!pattern.events.empty() && pattern.events.back().row >= positionRows) {
      diagnostics_.error(entry.where, "pattern '" + entry.pattern + "' has an event in row " +
                                          std::to_string(pattern.events.back().row) + " but position " +
                                          std::to_string(position) + " is " + std::to_string(positionRows) +
                                          " rows long");
    }
  }

  void countRows(const ResolvedPattern& pattern, const InstrumentSource& instrument, int base, RowCounts& counts) {
    for (const ResolvedEvent& event : pattern.events) {
      // For example, row 3 of a pattern at a position starting on row 64 lands in song row 67.
      const int row = base + event.row;
      const std::string what = event.isNote ? "note-on" : "parameter change";
      if (row >= kSongRows) {
        diagnostics_.error(event.where, "a " + what + " of instrument '" + instrument.name + "' lands in song row " +
                                            std::to_string(row) + ", past the last row " +
                                            std::to_string(kSongRows - 1));
        continue;
      }
      if (event.isNote) {
        count(counts, 0, row, counts.noteOns, tables_.figures.mostNoteOns, instrument, event, "note-ons");
        // The note-off falls length rows after the note-on; one falling past the last song row is
        // neither counted nor stored in lastNoteOffRow.
        const int offRow = row + event.note.length;
        if (offRow < kSongRows) {
          count(counts, 1, offRow, counts.noteOffs, tables_.figures.mostNoteOffs, instrument, event, "note-offs");
          tables_.figures.lastNoteOffRow = std::max(tables_.figures.lastNoteOffRow, offRow);
        }
      } else {
        count(counts, 2, row, counts.changes, tables_.figures.mostParameterChanges, instrument, event,
              "parameter changes");
      }
    }
  }

  // list is 0 for note-ons, 1 for note-offs and 2 for changes, matching the keys in
  // counts.reported.
  void count(RowCounts& counts, int list, int row, std::array<int, kSongRows>& entries, int& most,
             const InstrumentSource& instrument, const ResolvedEvent& event, const char* what) {
    // most is a song-wide figure, so it keeps the highest count over all instruments and rows.
    most = std::max(most, ++entries[row]);
    if (entries[row] > kRowListCapacity && counts.reported.insert({list, row}).second) {
      diagnostics_.error(event.where, "instrument '" + instrument.name + "' has more than 10 " + what +
                                          " in song row " + std::to_string(row));
    }
  }

  // The pattern's number, storing its events if no equal pattern is stored.
  int storePattern(const ResolvedPattern& pattern) {
    // Each event adds its row, then tag 0 with note, velocity and length, or tag 1 with address
    // and value bits. Values are compared by their float bits, so 0.0 and -0.0 give different
    // patterns.
    std::vector<std::int64_t> key;
    for (const ResolvedEvent& event : pattern.events) {
      key.push_back(event.row);
      if (event.isNote) {
        key.insert(key.end(), {0, event.note.note, event.note.velocity, event.note.length});
      } else {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof event.change.value);
        std::memcpy(&bits, &event.change.value, sizeof bits);
        key.insert(key.end(), {1, event.change.parameterAddress, bits});
      }
    }
    // The id is the map size before insertion: after the empty pattern takes 0, the next new
    // pattern gets 1.
    const auto [found, added] = stored_.emplace(key, static_cast<int>(stored_.size()));
    if (!added) return found->second;
    // Only the pattern given id 256 triggers the error, so it is reported once, however many
    // patterns follow.
    if (found->second == kPatternIdLimit) {
      diagnostics_.error(source_.where, "the song holds more than 256 different patterns");
    }
    // Rows are stored as the advance from the previous event, the first one from row 0. A note
    // stores the advance, a change 256 plus the advance; a note and a change both on row 4 give
    // tags 4 and 256.
    int previousRow = 0;
    for (const ResolvedEvent& event : pattern.events) {
      const int advance = event.row - previousRow;
      previousRow = event.row;
      if (event.isNote) {
        tables_.eventTags.push_back(static_cast<std::uint16_t>(advance));
        tables_.noteNumbers.push_back(static_cast<std::uint8_t>(event.note.note));
        tables_.noteVelocities.push_back(static_cast<std::uint8_t>(event.note.velocity));
        tables_.noteLengths.push_back(static_cast<std::uint16_t>(event.note.length));
      } else {
        tables_.eventTags.push_back(static_cast<std::uint16_t>(256 + advance));
        tables_.parameterChanges.push_back(event.change);
      }
    }
    // Indexed by pattern id, since patterns are appended in id order.
    tables_.patternLengths.push_back(static_cast<std::uint32_t>(pattern.events.size()));
    return found->second;
  }

  // Shared by every "-" entry and never stored in resolved_.
  static inline const ResolvedPattern kEmpty{};

  const SongSource& source_;
  const std::vector<PatchIndex>& patches_;
  SongTables& tables_;
  Diagnostics& diagnostics_;
  std::map<std::pair<std::string, std::size_t>, ResolvedPattern> resolved_;
  std::map<std::vector<std::int64_t>, int> stored_;
};

// positionStarts holds running row totals; lengths 64 and 32 give starts 0, 64 and 96. Each
// section ends where the next starts, and the last one ends at the song's end.
std::vector<SongSection> sectionRows(const SongSource& source) {
  std::vector<int> positionStarts{0};
  for (const int rows : source.positionRows) positionStarts.push_back(positionStarts.back() + rows);
  std::vector<SongSection> sections;
  for (const SectionSource& section : source.sections) {
    // section.position must be at most the number of positions.
    const int firstRow = positionStarts[static_cast<std::size_t>(section.position)];
    if (!sections.empty()) sections.back().endRow = firstRow;
    sections.push_back({section.name, firstRow, positionStarts.back()});
  }
  return sections;
}

}  // namespace

// Gathers the player's tables; names, title, description, sections and figures stay out of the
// image.
SongImage SongTables::image() const {
  return SongImage{
      .moduleCounts = moduleCounts,
      .moduleRecords = moduleRecords,
      .connectionList = connectionList,
      .parameterValues = parameterValues,
      .routingList = routingList,
      .positionLengths = positionLengths,
      .patternLengths = patternLengths,
      .eventTags = eventTags,
      .noteNumbers = noteNumbers,
      .noteVelocities = noteVelocities,
      .noteLengths = noteLengths,
      .parameterChanges = parameterChanges,
      .orderList = orderList,
      .tempo = tempo,
      .tempoForClock = tempoForClock,
  };
}

// All patch indexes are built before any compiler keeps a reference into patches, so the vector no
// longer grows while those references are alive. Every stage runs even after errors, so one pass
// reports as many as it can.
std::optional<SongTables> compileSong(const SongSource& source, Diagnostics& diagnostics) {
  SongTables tables;
  // The tempo is kept both as a float for the image and as a double for the clock.
  tables.tempo = static_cast<float>(source.tempo);
  tables.tempoForClock = source.tempo;
  std::vector<PatchIndex> patches;
  for (const InstrumentSource& instrument : source.instruments) {
    patches.emplace_back(instrument, diagnostics);
    tables.instrumentNames.push_back(instrument.name);
  }
  for (std::size_t i = 0; i < source.instruments.size(); ++i) {
    PatchCompiler(source.instruments[i], patches[i], tables, diagnostics).compile();
  }
  ScoreCompiler(source, patches, tables, diagnostics).compile();
  tables.sections = sectionRows(source);
  tables.title = source.title;
  tables.description = source.description;
  // Pairs sort by type code first.
  std::sort(tables.figures.modulesByType.begin(), tables.figures.modulesByType.end());
  // Any error, or an instrument count other than kInstrumentCount, yields nothing, even though the
  // tables were filled.
  if (diagnostics.failed() || source.instruments.size() != static_cast<std::size_t>(kInstrumentCount)) {
    return std::nullopt;
  }
  return tables;
}

// Compiles whatever was read; errors from reading go to the same diagnostics as errors from
// compiling.
std::optional<SongTables> compileSongFolder(const SourceFiles& files, Diagnostics& diagnostics) {
  const SongSource source = readSongSource(files, diagnostics);
  return compileSong(source, diagnostics);
}

}  // namespace nightjar::song
