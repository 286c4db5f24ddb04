// Reads the TOML files of a song folder into the song source model,
// reporting every misspelt key, bad value and out-of-range slot with its line.
#include "tools/song_compiler/song_reader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

#include <toml++/toml.h>

#include "engine/module_factory.h"
#include "modules/wavetable_oscillator.h"
#include "platform/audio_format.h"
#include "song_image/song_image.h"
#include "tools/song_compiler/key_depth.h"
#include "tools/song_compiler/pattern_notation.h"
#include "tools/song_compiler/written_values.h"

namespace nightjar::song {

namespace {

// Inclusive bounds on the tempo in beats per minute; readTempo enforces them, and the two
// static_asserts below check the song timing against them when the code is built.
constexpr double kLowestTempo = 2.0;
constexpr double kHighestTempo = 2500.0;
// At the slowest tempo, the WAV header plus every block of a kSongRows-row song must still fit a
// 32-bit size field, so lowering kLowestTempo or raising kSongRows past that point stops the build
// rather than the render.
static_assert(kWaveHeaderBytes + blocksForRows(kSongRows, kLowestTempo) * kBlockBytes <=
                  std::numeric_limits<std::uint32_t>::max(),
              "the slowest song would not fit a WAV file, whose sizes are 32-bit");
// At the fastest tempo a row spans more frames than one block, so each block holds the start of at
// most one row.
static_assert(framesPerRow(kHighestTempo) > kBlockFrames, "two rows of the fastest song could start in one block");
// Inclusive upper bound on the rows given for one order position in 'position-rows', either as one
// number or as a list entry.
constexpr long long kLongestPosition = 65535;
// Largest number of steps an oscillator 'program' may list; readProgram gives each step four
// consecutive parameter numbers.
constexpr std::size_t kProgramSteps = 7;

// Ties a patch file's section key to its graph, its inclusive slot range and the role that
// typeAllowedIn checks module types against.
struct GraphShape {
  Graph graph;
  std::string_view key;
  int firstSlot;
  int lastSlot;
  GraphRole role;
};

// graphShapeOf searches this table by key; slot ranges are inclusive, so shared-modulation takes
// slots 0 .. 15 and voice-modulation takes 16 .. 31, and their numbers never overlap.
constexpr GraphShape kGraphShapes[] = {
    {Graph::Voice, "voice", 0, 32, GraphRole::Voice},
    {Graph::Instrument, "instrument", 0, 29, GraphRole::Instrument},
    {Graph::SharedModulation, "shared-modulation", 0, 15, GraphRole::SharedModulation},
    {Graph::VoiceModulation, "voice-modulation", 16, 31, GraphRole::VoiceModulation},
};

// Names that end up in file names and order lists.
bool isPlainName(std::string_view name) {
  // An empty name fails; otherwise every character must be an ASCII letter, digit, '-', '_' or
  // '.', so "lead-2.a" passes and "lead 2" fails on its space.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Section names end up on the web page's timeline.
bool isSectionName(std::string_view name) {
  // Unlike plain names, this allows spaces and apostrophes but not '_' or '.', so "Verse 2" and
  // "Rock 'n' roll" pass while "verse_2" fails.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '\'';
  });
}

// Titles are shown on consoles and web pages that may not share our
// encoding, so they keep to what every one of them prints alike.
bool isPrintableText(std::string_view text) {
  // Accepts only bytes from space to '~', so tabs and newlines fail and a multi-line description
  // is rejected; an empty string passes because all_of holds on no characters.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// A path that stays inside the song folder.
bool isInsidePath(std::string_view path) {
  // Absolute paths and any backslash are refused before the '/'-separated parts are walked.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The loop runs while start <= size, so a trailing slash yields a final empty part: for "a/",
  // "a" passes, start becomes 2, and the part substr(2, 0) is empty, so the path is refused, as
  // are "a//b" and any "." or ".." part.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Loads, screens and parses one TOML file, keeping the text, the parsed root and the path used in
// every diagnostic; callers check loaded() before reading root(), which stays an empty table when
// the file could not be read, was refused or failed to parse.
class TomlFile {
 public:
  TomlFile(std::string path, const SourceFiles& files, Diagnostics& diagnostics)
      : path_(std::move(path)), diagnostics_(diagnostics) {
    SourceText source = files.read(path_);
    if (!source.text) {
      diagnostics_.error({path_, 1}, source.failure);
      return;
    }
    text_ = std::move(*source.text);
    // The TOML parser reaches undefined behaviour on some characters beyond
    // ASCII outside strings and comments; the song source keeps to ASCII.
    for (std::size_t i = 0, line = 1; i < text_.size(); ++i) {
      if (text_[i] == '\n') ++line;
      if (static_cast<unsigned char>(text_[i]) >= 0x80) {
        diagnostics_.error({path_, static_cast<int>(line)},
                           "the song source is plain ASCII; this line holds other characters");
        return;
      }
    }
    // The parser nests a table per part of a dotted key, and recursion that
    // deep would overflow the stack.
    if (const std::optional<int> line = lineOfKeyDeeperThan(text_, kMostKeyParts)) {
      diagnostics_.error({path_, *line}, "a key of more than " + std::to_string(kMostKeyParts) + " dotted parts");
      return;
    }
#if TOML_EXCEPTIONS
    // loaded_ is set only after parse returns, so a thrown parse_error leaves the file not loaded.
    try {
      root_ = toml::parse(text_, path_);
      loaded_ = true;
    } catch (const toml::parse_error& failure) {
      parseFailed(failure);
    }
#else
    // The browser's build has no exceptions: the parser returns its failure.
    toml::parse_result result = toml::parse(text_, path_);
    // The failure is reported at the parser's own line, and loaded_ stays false.
    if (!result) {
      parseFailed(result.error());
      return;
    }
    // The result is moved from as an rvalue so its table is taken over rather than copied.
    root_ = std::move(result).table();
    loaded_ = true;
#endif
  }

  bool loaded() const { return loaded_; }
  const toml::table& root() const { return root_; }
  const std::string& path() const { return path_; }

  // Both overloads take the 1-based line at which the parser says the node or key begins.
  SourceLocation at(const toml::node& node) const { return {path_, static_cast<int>(node.source().begin.line)}; }
  SourceLocation at(const toml::key& key) const { return {path_, static_cast<int>(key.source().begin.line)}; }
  // Accepts anything at() accepts, a node or a key, so errors point at the line of the value or of
  // its key as the caller chooses.
  template <typename Place>
  void error(const Place& place, const std::string& message) {
    diagnostics_.error(at(place), message);
  }
  Diagnostics& diagnostics() { return diagnostics_; }

  // The line of the first character of a string's value: a newline right
  // after the opening quotes of a multi-line string is not part of it.
  int firstContentLine(const toml::node& node) const {
    const toml::source_position begin = node.source().begin;
    std::size_t offset = 0;
    // Finds the byte offset of the node's start line by skipping one newline per earlier line,
    // then adds column - 1 because columns are 1-based; if the file is shorter than that, the
    // offset stops at its end.
    for (toml::source_index line = 1; line < begin.line && offset < text_.size(); ++line) {
      offset = text_.find('\n', offset);
      offset = offset == std::string::npos ? text_.size() : offset + 1;
    }
    offset += begin.column - 1;
    if (offset >= text_.size()) return static_cast<int>(begin.line);
    const bool multiLine = text_.compare(offset, 3, "\"\"\"") == 0 || text_.compare(offset, 3, "'''") == 0;
    if (!multiLine) return static_cast<int>(begin.line);
    offset += 3;
    const bool newlineFirst = text_.compare(offset, 1, "\n") == 0 || text_.compare(offset, 2, "\r\n") == 0;
    return static_cast<int>(begin.line) + (newlineFirst ? 1 : 0);
  }

 private:
  // Reports the parser's description at the line where the parse error begins.
  void parseFailed(const toml::parse_error& failure) {
    diagnostics_.error({path_, static_cast<int>(failure.source().begin.line)}, std::string(failure.description()));
  }

  std::string path_;
  std::string text_;
  toml::table root_;
  bool loaded_ = false;
  Diagnostics& diagnostics_;
};

// Turns a scalar into the value form that parameterValue converts; integers are widened to double,
// so 3 and 3.0 are read alike, while arrays, tables and dates are reported under the given name
// and yield nullopt.
std::optional<WrittenValue> writtenValue(TomlFile& file, const toml::node& node, std::string_view name) {
  if (node.is_integer()) return WrittenValue{static_cast<double>(node.as_integer()->get())};
  if (node.is_floating_point()) return WrittenValue{node.as_floating_point()->get()};
  if (node.is_boolean()) return WrittenValue{node.as_boolean()->get()};
  if (node.is_string()) return WrittenValue{node.as_string()->get()};
  file.error(node, "'" + std::string(name) + "' must be a number, a word, a number with its unit, or on/off");
  return std::nullopt;
}

// Only a TOML integer passes, so 3.0 is refused as not a whole number; the range is inclusive, so
// slot 40 in the voice graph (0 .. 32) reports "'slot' is 40, outside 0 .. 32".
std::optional<long long> integerOf(TomlFile& file, const toml::node& node, std::string_view name, long long lowest,
                                   long long highest) {
  if (!node.is_integer()) {
    file.error(node, "'" + std::string(name) + "' must be a whole number");
    return std::nullopt;
  }
  const long long value = node.as_integer()->get();
  if (value < lowest || value > highest) {
    file.error(node, "'" + std::string(name) + "' is " + std::to_string(value) + ", outside " + std::to_string(lowest) +
                         " .. " + std::to_string(highest));
    return std::nullopt;
  }
  return value;
}

// The pointer refers into the parsed tree, so it stays valid only while the TomlFile that owns the
// tree lives.
const std::string* stringOf(TomlFile& file, const toml::node& node, std::string_view name) {
  if (!node.is_string()) {
    file.error(node, "'" + std::string(name) + "' must be a string");
    return nullptr;
  }
  return &node.as_string()->get();
}

// The parameter values of one module or settings record, by number.
class ParameterSet {
 public:
  // owner_ is a view, so the owner text the caller passes must outlive the set; readModule keeps
  // it in a local string declared before the set.
  ParameterSet(TomlFile& file, std::span<const ParameterInfo> parameters, std::string_view owner)
      : file_(file), parameters_(parameters), owner_(owner) {}

  template <typename Place>
  void set(const Place& place, std::string_view name, const WrittenValue& written) {
    const ParameterInfo* parameter = parameterNamed(parameters_, name);
    if (parameter == nullptr) {
      file_.error(place, std::string(owner_) + " has no parameter '" + std::string(name) + "'");
      return;
    }
    const ValueResult result = parameterValue(*parameter, written);
    if (!result.value) {
      file_.error(place, result.problem);
      return;
    }
    if (!values_.emplace(parameter->number, *result.value).second) {
      file_.error(place, "'" + std::string(name) + "' is given twice");
    }
  }

  // Parameters 1 .. the highest given, the others at their fallback values.
  std::vector<float> values() const {
    // Numbers are 1-based and the vector is as long as the highest number given: with 2 and 5
    // given it holds five values, slots 1 and 4 take the given values and 0, 2 and 3 take the
    // declared start values; a number no parameter declares stays 0.0f from the resize.
    std::vector<float> result;
    if (values_.empty()) return result;
    result.resize(static_cast<std::size_t>(values_.rbegin()->first));
    for (const ParameterInfo& parameter : parameters_) {
      if (parameter.number <= static_cast<std::int32_t>(result.size()))
        result[parameter.number - 1] = parameter.startValue;
    }
    for (const auto& [number, value] : values_) result[number - 1] = value;
    return result;
  }

 private:
  TomlFile& file_;
  std::span<const ParameterInfo> parameters_;
  std::string_view owner_;
  // Kept as an ordered map so rbegin() gives the highest number given.
  std::map<std::int32_t, float> values_;
};

// Reads one patch file into a PatchSource: its [settings] table becomes a dense parameter vector,
// and each [[voice]], [[instrument]], [[shared-modulation]] or [[voice-modulation]] table becomes
// one module.
class PatchReader {
 public:
  explicit PatchReader(TomlFile& file) : file_(file) {}

  PatchSource read() {
    PatchSource patch;
    bool hasSettings = false;
    for (const auto& [key, node] : file_.root()) {
      if (key.str() == "settings") {
        hasSettings = true;
        // A 'settings' key of the wrong type still counts as present, so only the type error is
        // reported, not a missing table as well.
        if (const toml::table* table = node.as_table()) {
          patch.settings = readSettings(*table);
        } else {
          file_.error(key, "'settings' must be a table");
        }
        continue;
      }
      const GraphShape* shape = graphShapeOf(key.str());
      if (shape == nullptr) {
        file_.error(key, "unknown section '" + std::string(key.str()) +
                             "' (settings, voice, instrument, shared-modulation, voice-modulation)");
        continue;
      }
      const toml::array* modules = node.as_array();
      if (modules == nullptr || !modules->is_array_of_tables()) {
        file_.error(key, "modules are written as [[" + std::string(key.str()) + "]] tables");
        continue;
      }
      for (const toml::node& module : *modules) {
        // The array-of-tables check above means each element is a table, so as_table() here does
        // not yield null.
        if (std::optional<ModuleSource> read = readModule(*shape, *module.as_table())) {
          patch.modules.push_back(std::move(*read));
        }
      }
    }
    // Reported at the location of the root table, since no key marks where the table should have
    // been.
    if (!hasSettings) file_.error(file_.root(), "the patch has no [settings] table");
    return patch;
  }

 private:
  static const GraphShape* graphShapeOf(std::string_view key) {
    for (const GraphShape& shape : kGraphShapes) {
      if (shape.key == key) return &shape;
    }
    return nullptr;
  }

  // The keys are looked up among the instrument settings parameters; a value that cannot be
  // written is reported by writtenValue and skipped.
  std::vector<float> readSettings(const toml::table& table) {
    ParameterSet settings(file_, instrumentSettings(), "settings");
    for (const auto& [key, node] : table) {
      if (std::optional<WrittenValue> value = writtenValue(file_, node, key.str()))
        settings.set(key, key.str(), *value);
    }
    return settings.values();
  }

  // Both 'slot' and 'type' are checked before returning, so a bad slot and a bad type are each
  // reported; once the slot is valid, the module's location moves from its table to its slot line.
  std::optional<ModuleSource> readModule(const GraphShape& shape, const toml::table& table) {
    ModuleSource module;
    module.graph = shape.graph;
    module.where = file_.at(table);
    const toml::node* slot = table.get("slot");
    const toml::node* type = table.get("type");
    if (slot == nullptr || type == nullptr) {
      file_.error(table, "a module needs a 'slot' and a 'type'");
      return std::nullopt;
    }
    const std::optional<long long> slotNumber = integerOf(file_, *slot, "slot", shape.firstSlot, shape.lastSlot);
    const std::string* typeName = stringOf(file_, *type, "type");
    if (!slotNumber || typeName == nullptr) return std::nullopt;
    module.slot = static_cast<int>(*slotNumber);
    module.where = file_.at(*slot);
    module.type = moduleTypeNamed(*typeName);
    if (module.type == nullptr) {
      file_.error(*type, "unknown module type '" + *typeName + "'");
      return std::nullopt;
    }
    if (!typeAllowedIn(module.type->code(), shape.role)) {
      file_.error(*type, "a module of type " + *typeName + " may not go in the " + std::string(shape.key) + " graph");
      return std::nullopt;
    }
    // Names the module in parameter errors, such as "<type> in voice slot 3 has no parameter 'x'".
    const std::string owner =
        std::string(module.type->name) + " in " + std::string(shape.key) + " slot " + std::to_string(module.slot);
    ParameterSet parameters(file_, module.type->parameters, owner);
    // 'program' is read as a program only for oscillators; on other types it falls through to
    // writtenValue, which rejects its array.
    for (const auto& [key, node] : table) {
      const std::string_view name = key.str();
      if (name == "slot" || name == "type") continue;
      if (name == "input") {
        readConnection(module, 0, key, node);
      } else if (name == "inputs") {
        readInputs(module, key, node);
      } else if (name == "routes") {
        readRoutes(module, shape, key, node);
      } else if (name == "program" && module.type->type == ModuleType::Oscillator) {
        readProgram(parameters, node);
      } else if (std::optional<WrittenValue> value = writtenValue(file_, node, name)) {
        parameters.set(key, name, *value);
      }
    }
    // Taken after every key is read, so program steps and directly named parameters go through one
    // set and collide there if both give the same number.
    module.parameters = parameters.values();
    return module;
  }

  // The entries of an inline table in the order they were written: the
  // parser hands them over sorted by key.
  static std::vector<std::pair<const toml::key*, const toml::node*>> inWrittenOrder(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      const toml::source_position& left = a.first->source().begin;
      const toml::source_position& right = b.first->source().begin;
      return left.line != right.line ? left.line < right.line : left.column < right.column;
    });
    return entries;
  }

  // Keys are 1-based input numbers written as text and are converted to 0-based inputs: inputs = {
  // 2 = 5 } connects input index 1 to slot 5, output index 0.
  void readInputs(ModuleSource& module, const toml::key& key, const toml::node& node) {
    const toml::table* inputs = node.as_table();
    if (inputs == nullptr) {
      file_.error(key, "'inputs' must be a table of input number = source slot");
      return;
    }
    for (const auto& [inputKeyPointer, sourcePointer] : inWrittenOrder(*inputs)) {
      const toml::key& inputKey = *inputKeyPointer;
      const toml::node& source = *sourcePointer;
      const std::optional<long long> input = parseInteger(inputKey.str());
      if (!input) {
        file_.error(inputKey, "'" + std::string(inputKey.str()) + "' is not an input number");
        continue;
      }
      // A key that is a number but lies outside 1 .. inputCount is reported against the type's
      // input count and skipped.
      if (*input < 1 || *input > module.type->inputCount) {
        file_.error(inputKey, "input " + std::to_string(*input) +
                                  " is out of range: " + std::string(module.type->name) + " has " +
                                  std::to_string(module.type->inputCount) + " inputs");
        continue;
      }
      readConnection(module, static_cast<int>(*input - 1), inputKey, source);
    }
  }

  // A source is a slot (its output 1) or "slot:output".
  void readConnection(ModuleSource& module, int destInput, const toml::key& key, const toml::node& source) {
    // 'input' calls this with index 0, so a type without inputs gets this error; from readInputs
    // the index is already range-checked.
    if (module.type->inputCount <= destInput) {
      file_.error(key, std::string(module.type->name) + " has no inputs");
      return;
    }
    long long slot = 0;
    long long output = 1;
    if (source.is_integer()) {
      slot = source.as_integer()->get();
    } else if (source.is_string()) {
      const std::string& text = source.as_string()->get();
      const std::size_t colon = text.find(':');
      // With no colon, substr(0, npos) takes the whole text and the output defaults to 1; "7 : 2"
      // trims to slot 7, output 2, while "7:" fails because its empty output part does not parse.
      const std::optional<long long> slotPart = parseInteger(trim(std::string_view(text).substr(0, colon)));
      const std::optional<long long> outputPart = colon == std::string::npos
                                                      ? std::optional<long long>(1)
                                                      : parseInteger(trim(std::string_view(text).substr(colon + 1)));
      if (!slotPart || !outputPart) {
        file_.error(source, "'" + text + "' is not a source: write its slot, or slot:output");
        return;
      }
      slot = *slotPart;
      output = *outputPart;
    } else {
      file_.error(source, "an input's source is a slot number or \"slot:output\"");
      return;
    }
    // Only the numeric range is checked here; the slot is not compared with the graph's slot
    // range, and the output is stored 0-based below.
    if (slot < 0 || slot > 255 || output < 1 || output > 255) {
      file_.error(source,
                  "source slot " + std::to_string(slot) + " output " + std::to_string(output) + " is out of range");
      return;
    }
    // One connection per destination input: 'input' and inputs = { 1 = ... } both name input index
    // 0, so writing both is reported here.
    for (const ConnectionSource& existing : module.connections) {
      if (existing.destInput == destInput) {
        file_.error(key, "input " + std::to_string(destInput + 1) + " is connected twice");
        return;
      }
    }
    module.connections.push_back({destInput, static_cast<int>(slot), static_cast<int>(output - 1), file_.at(source)});
  }

  // Routes are kept only on the two modulation graphs; each key is a target parsed by parseTarget,
  // and the amount is stored as written together with the line of its target key.
  void readRoutes(ModuleSource& module, const GraphShape& shape, const toml::key& key, const toml::node& node) {
    if (shape.graph != Graph::SharedModulation && shape.graph != Graph::VoiceModulation) {
      file_.error(key, "only modulation modules have routes");
      return;
    }
    const toml::table* routes = node.as_table();
    if (routes == nullptr) {
      file_.error(key, "'routes' must be a table of \"graph slot parameter\" = amount");
      return;
    }
    for (const auto& [targetPointer, amountPointer] : inWrittenOrder(*routes)) {
      const toml::key& target = *targetPointer;
      const toml::node& amount = *amountPointer;
      const TargetResult parsed = parseTarget(target.str());
      if (!parsed.target) {
        file_.error(target, parsed.problem);
        continue;
      }
      if (std::optional<WrittenValue> value = writtenValue(file_, amount, "amount")) {
        module.routes.push_back({*parsed.target, *value, file_.at(target)});
      }
    }
  }

  // program = [["saw-series", 0, 0], ["tilt-below", 8, -2], ...]: operator
  // and up to three arguments for each of the seven steps.
  void readProgram(ParameterSet& parameters, const toml::node& node) {
    const toml::array* steps = node.as_array();
    if (steps == nullptr || steps->size() > kProgramSteps) {
      file_.error(node, "'program' must be a list of at most 7 steps");
      return;
    }
    // Parameter names come from the oscillator type's table, so a step part and the same parameter
    // written by name are caught as duplicates.
    const std::span<const ParameterInfo> oscillator =
        moduleTypeOfCode(static_cast<std::int32_t>(ModuleType::Oscillator))->parameters;
    for (std::size_t step = 0; step < steps->size(); ++step) {
      const toml::array* parts = (*steps)[step].as_array();
      // A malformed step is reported and skipped while the steps after it are still read.
      if (parts == nullptr || parts->empty() || parts->size() > 4) {
        file_.error((*steps)[step], "a program step is [operator, a, b, c] with up to three arguments");
        continue;
      }
      for (std::size_t part = 0; part < parts->size(); ++part) {
        const std::int32_t number =
            WavetableOscillatorModule::kFirstProgramParameter + static_cast<std::int32_t>(step * 4 + part);
        const std::string_view name = oscillator[number - 1].name;
        if (std::optional<WrittenValue> value = writtenValue(file_, (*parts)[part], name)) {
          parameters.set((*parts)[part], name, *value);
        }
      }
    }
  }

  TomlFile& file_;
};

// Drives the reading of a whole song: song.toml first, then each patch file as its instrument
// names it, then every pattern file; errors accumulate in the shared Diagnostics and reading goes
// on past them.
class SongReader {
 public:
  SongReader(const SourceFiles& files, Diagnostics& diagnostics) : files_(files), diagnostics_(diagnostics) {}

  SongSource read() {
    SongSource song;
    // Every order position starts at the pattern row limit; 'position-rows' overwrites this, and
    // bad entries keep it.
    song.positionRows.assign(kOrderPositions, kPatternRowLimit);
    TomlFile file(kSongFile, files_, diagnostics_);
    song.where = {kSongFile, 1};
    // Patterns are read even if song.toml failed, so their errors are still reported in the same
    // run.
    if (file.loaded()) readSongFile(file, song);
    readPatterns(song);
    return song;
  }

 private:
  // Missing tempo and missing instruments are reported after the loop, since keys may come in any
  // order.
  void readSongFile(TomlFile& file, SongSource& song) {
    bool hasTempo = false;
    for (const auto& [key, node] : file.root()) {
      const std::string_view name = key.str();
      if (name == "title") {
        readText(file, node, "title", song.title);
      } else if (name == "description") {
        readText(file, node, "description", song.description);
      } else if (name == "tempo") {
        hasTempo = readTempo(file, node, song);
      } else if (name == "position-rows") {
        readPositionRows(file, node, song);
      } else if (name == "sections") {
        readSections(file, node, song);
      } else if (name == "instrument") {
        const toml::array* instruments = node.as_array();
        if (instruments == nullptr || !instruments->is_array_of_tables()) {
          file.error(key, "instruments are written as [[instrument]] tables");
          continue;
        }
        // A wrong count is reported, but every instrument given is still read.
        if (instruments->size() != static_cast<std::size_t>(kInstrumentCount)) {
          file.error(key, "the song has " + std::to_string(instruments->size()) + " instruments, not " +
                              std::to_string(kInstrumentCount));
        }
        for (const toml::node& instrument : *instruments) {
          // The song is passed in so each name is compared with the instruments already read,
          // which are kept in written order.
          song.instruments.push_back(readInstrument(file, *instrument.as_table(), song));
        }
      } else {
        file.error(key, "unknown key '" + std::string(name) +
                            "' (title, description, tempo, position-rows, sections, instrument)");
      }
    }
    if (!hasTempo) file.error(file.root(), "the song has no tempo");
    if (song.instruments.empty()) file.error(file.root(), "the song has no [[instrument]] tables");
  }

  static void readText(TomlFile& file, const toml::node& node, std::string_view name, std::string& text) {
    const std::string* value = stringOf(file, node, name);
    if (value == nullptr) return;
    if (!isPrintableText(*value)) {
      file.error(node, "'" + std::string(name) + "' may hold only printable ASCII characters");
      return;
    }
    text = *value;
  }

  static bool readTempo(TomlFile& file, const toml::node& node, SongSource& song) {
    // value<double>() also accepts an integer such as 120; the negated range test also rejects
    // nan, for which both comparisons are false.
    const std::optional<double> tempo = node.value<double>();
    if (!tempo || !(*tempo >= kLowestTempo && *tempo <= kHighestTempo)) {
      file.error(node, "the tempo must be a number of beats per minute from 2 to 2500");
      return false;
    }
    song.tempo = *tempo;
    return true;
  }

  // One integer sets every position; otherwise the list must have one entry per order position,
  // and a bad entry is reported while that position keeps its default.
  static void readPositionRows(TomlFile& file, const toml::node& node, SongSource& song) {
    if (node.is_integer()) {
      if (const std::optional<long long> rows = integerOf(file, node, "position-rows", 0, kLongestPosition)) {
        song.positionRows.assign(kOrderPositions, static_cast<int>(*rows));
      }
      return;
    }
    const toml::array* rows = node.as_array();
    if (rows == nullptr || rows->size() != static_cast<std::size_t>(kOrderPositions)) {
      file.error(node, "'position-rows' must be one number of rows or a list of 43");
      return;
    }
    for (std::size_t k = 0; k < rows->size(); ++k) {
      if (const std::optional<long long> row = integerOf(file, (*rows)[k], "position-rows", 0, kLongestPosition)) {
        song.positionRows[k] = static_cast<int>(*row);
      }
    }
  }

  // A list of { position = P, name = "N" } in order of position, the first at 0.
  static void readSections(TomlFile& file, const toml::node& node, SongSource& song) {
    const toml::array* sections = node.as_array();
    if (sections == nullptr || !sections->is_array_of_tables()) {
      file.error(node, "'sections' must be a list of { position = P, name = \"N\" }");
      return;
    }
    for (const toml::node& entry : *sections) {
      if (std::optional<SectionSource> section = readSection(file, *entry.as_table())) {
        const int earliest = song.sections.empty() ? 0 : song.sections.back().position + 1;
        if (song.sections.empty() && section->position != 0) {
          file.error(entry, "the first section starts at position 0");
        } else if (section->position < earliest) {
          file.error(entry, "section '" + section->name + "' starts at position " + std::to_string(section->position) +
                                ", not after the section before it");
        } else {
          song.sections.push_back(*section);
        }
      }
    }
  }

  // Unknown keys are reported but do not stop the section; it is returned only if both a valid
  // position and a valid name were read.
  static std::optional<SectionSource> readSection(TomlFile& file, const toml::table& table) {
    SectionSource section;
    section.where = file.at(table);
    std::optional<long long> position;
    const std::string* name = nullptr;
    for (const auto& [key, value] : table) {
      if (key.str() == "position") {
        position = integerOf(file, value, "position", 0, kOrderPositions - 1);
      } else if (key.str() == "name") {
        name = stringOf(file, value, "name");
        if (name != nullptr && !isSectionName(*name)) {
          file.error(value, "section name '" + *name + "' may hold only letters, digits, spaces, '-' and apostrophes");
          name = nullptr;
        }
      } else {
        file.error(key, "unknown key '" + std::string(key.str()) + "' (position, name)");
      }
    }
    // This tells a missing key apart from a bad value, which integerOf or the name check has
    // already reported.
    if (!table.contains("position") || !table.contains("name")) {
      file.error(table, "a section has a position and a name");
    }
    if (!position || name == nullptr) return std::nullopt;
    section.position = static_cast<int>(*position);
    section.name = *name;
    return section;
  }

  // A name with bad characters is reported but still kept, and a duplicate is found only against
  // earlier instruments, so the later one is reported; patch files are read at once, with their
  // errors under their own path.
  InstrumentSource readInstrument(TomlFile& file, const toml::table& table, const SongSource& song) {
    InstrumentSource instrument;
    instrument.where = file.at(table);
    bool hasPatch = false;
    bool hasOrder = false;
    for (const auto& [key, node] : table) {
      const std::string_view name = key.str();
      if (name == "name") {
        if (const std::string* text = stringOf(file, node, "name")) {
          if (!isPlainName(*text)) {
            file.error(node, "instrument name '" + *text + "' may hold only letters, digits, '-', '_' and '.'");
          }
          for (const InstrumentSource& other : song.instruments) {
            if (other.name == *text) file.error(node, "two instruments are named '" + *text + "'");
          }
          instrument.name = *text;
        }
      } else if (name == "patch") {
        hasPatch = true;
        if (const std::string* path = stringOf(file, node, "patch")) {
          if (!isInsidePath(*path)) {
            file.error(node, "patch '" + *path + "' must be a path inside the song folder");
          } else {
            TomlFile patchFile(*path, files_, diagnostics_);
            if (patchFile.loaded()) instrument.patch = PatchReader(patchFile).read();
          }
        }
      } else if (name == "order") {
        hasOrder = true;
        instrument.order = readOrder(file, node);
      } else {
        file.error(key, "unknown key '" + std::string(name) + "' (name, patch, order)");
      }
    }
    if (instrument.name.empty()) {
      file.error(table, "the instrument has no name");
      // The fallback counts the instruments already read, so an unnamed third instrument becomes
      // "instrument-2" and the messages below still name it.
      instrument.name = "instrument-" + std::to_string(song.instruments.size());
    }
    if (!hasPatch) file.error(table, "instrument '" + instrument.name + "' has no patch file");
    if (!hasOrder) file.error(table, "instrument '" + instrument.name + "' has no order list");
    return instrument;
  }

  // Entries are pattern names, "name*count" repeating one.
  static std::vector<OrderEntry> readOrder(TomlFile& file, const toml::node& node) {
    std::vector<OrderEntry> order;
    const toml::array* entries = node.as_array();
    if (entries == nullptr) {
      file.error(node, "the order list must be a list of pattern names");
      return order;
    }
    std::size_t written = 0;
    for (const toml::node& entry : *entries) {
      const std::string* text = stringOf(file, entry, "order");
      if (text == nullptr) continue;
      std::string_view name = trim(*text);
      long long count = 1;
      if (const std::size_t star = name.rfind('*'); star != std::string_view::npos) {
        const std::optional<long long> repeat = parseInteger(trim(name.substr(star + 1)));
        if (!repeat || *repeat < 1 || *repeat > kOrderPositions) {
          file.error(entry, "'" + *text + "': the repeat count must be 1 .. 43");
          continue;
        }
        count = *repeat;
        name = trim(name.substr(0, star));
      }
      // written counts every entry asked for, while order stops at kOrderPositions: "a*40" then
      // "b*5" keeps 40 a and 3 b but reports 45 entries.
      written += static_cast<std::size_t>(count);
      for (long long i = 0; i < count && order.size() < static_cast<std::size_t>(kOrderPositions); ++i) {
        order.push_back({std::string(name), file.at(entry)});
      }
    }
    if (written != static_cast<std::size_t>(kOrderPositions)) {
      file.error(node, "the order list has " + std::to_string(written) + " entries, not 43");
    }
    return order;
  }

  void readPatterns(SongSource& song) {
    const FolderListing listing = files_.list(kPatternFolder, ".toml");
    if (!listing.failure.empty()) diagnostics_.error({kPatternFolder, 0}, listing.failure);
    for (const std::string& path : listing.files) {
      TomlFile file(path, files_, diagnostics_);
      if (!file.loaded()) continue;
      for (const auto& [key, node] : file.root()) {
        const std::string name(key.str());
        const toml::table* table = node.as_table();
        if (table == nullptr) {
          file.error(key, "'" + name + "' is not a pattern: write it as a [" + name + "] table");
          continue;
        }
        if (!isPlainName(name)) {
          file.error(key, "pattern name '" + name + "' may hold only letters, digits, '-', '_' and '.'");
          continue;
        }
        // The first definition is kept, and a later one is reported with the file and line of the
        // first.
        if (const auto existing = song.patterns.find(name); existing != song.patterns.end()) {
          file.error(key, "pattern '" + name + "' is also defined at " + existing->second.where.file + ":" +
                              std::to_string(existing->second.where.line));
          continue;
        }
        song.patterns.emplace(name, readPattern(file, key, name, *table));
      }
    }
  }

  // 'rows' is fetched before the loop because parsing the events needs the row count; if it is
  // absent or refused, pattern.rows keeps its default.
  static PatternSource readPattern(TomlFile& file, const toml::key& key, const std::string& name,
                                   const toml::table& table) {
    PatternSource pattern;
    pattern.name = name;
    pattern.where = file.at(key);
    if (const toml::node* rows = table.get("rows")) {
      if (!rows->is_integer() || rows->as_integer()->get() < 1) {
        file.error(*rows, "'rows' must be a number of rows from 1 to 64");
      } else if (rows->as_integer()->get() > kPatternRowLimit) {
        file.error(*rows,
                   "pattern '" + name + "' has " + std::to_string(rows->as_integer()->get()) + " rows, more than 64");
      } else {
        pattern.rows = static_cast<int>(rows->as_integer()->get());
      }
    }
    for (const auto& [entryKey, node] : table) {
      if (entryKey.str() == "rows") continue;
      if (entryKey.str() != "events") {
        file.error(entryKey, "unknown key '" + std::string(entryKey.str()) + "' (rows, events)");
        continue;
      }
      if (const std::string* events = stringOf(file, node, "events")) {
        pattern.events =
            parsePatternEvents(*events, file.path(), file.firstContentLine(node), pattern.rows, file.diagnostics());
      }
    }
    return pattern;
  }

  const SourceFiles& files_;
  Diagnostics& diagnostics_;
};

}  // namespace

// Every problem goes to diagnostics; the returned SongSource holds whatever could be read, even
// when errors were found.
SongSource readSongSource(const SourceFiles& files, Diagnostics& diagnostics) {
  return SongReader(files, diagnostics).read();
}

}  // namespace nightjar::song
