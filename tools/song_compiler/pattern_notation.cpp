// Reads the one-event-per-line pattern notation.
#include "tools/song_compiler/pattern_notation.h"

#include <algorithm>
#include <string>

#include "tools/song_compiler/written_values.h"

namespace nightjar::song {

namespace {

// Inclusive ceiling, the same as the highest note number readNote accepts.
constexpr long long kMaxVelocity = 127;
constexpr long long kMaxLength = 65535;  // the note-length table holds 16 bits

// A '#' opens a comment only at the start of the line or after a space or tab, so the sharp in C#3
// stays. For "0 C#3 100 4 # lead" only "# lead" is cut.
std::string_view withoutComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// Carriage returns count as separators, so a CRLF line end adds no word, and a run of separators
// never makes an empty word.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    if (i > start) result.push_back(text.substr(start, i - start));
  }
  return result;
}

// Reads one line. Each failure is reported with that line's location and yields nothing, so the
// caller simply drops the line.
class LineReader {
 public:
  LineReader(const SourceLocation& where, int rows, Diagnostics& diagnostics)
      : where_(where), rows_(rows), diagnostics_(diagnostics) {}

  // Any '=' makes the line a change, split at the first one. A line without one must be a note.
  std::optional<EventSource> read(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) return readChange(line.substr(0, equals), line.substr(equals + 1));
    return readNote(words(line));
  }

 private:
  // Rows run from 0 to rows_ - 1: with 64 rows, "63" is read and "64" is refused.
  std::optional<int> readRow(std::string_view text) {
    const std::optional<long long> row = parseInteger(text);
    if (!row || *row < 0) return fail("'" + std::string(text) + "' is not a row number");
    if (*row >= rows_) {
      return fail("row " + std::to_string(*row) + " is beyond the pattern's " + std::to_string(rows_) + " rows");
    }
    return static_cast<int>(*row);
  }

  // Every field is checked before the note is returned, so a bad velocity or length yields no
  // event at all. A note name is tried before a plain number.
  std::optional<EventSource> readNote(const std::vector<std::string_view>& parts) {
    if (parts.size() != 4) return fail("a note is written 'row note velocity length', a change 'row target = value'");
    const std::optional<int> row = readRow(parts[0]);
    if (!row) return std::nullopt;
    NoteSource note;
    if (const std::optional<int> named = parseNoteName(parts[1])) {
      note.note = *named;
    } else if (const std::optional<long long> number = parseInteger(parts[1]);
               number && *number >= 0 && *number <= 127) {
      note.note = static_cast<int>(*number);
    } else {
      return fail("'" + std::string(parts[1]) + "' is not a note (C-1 .. G9, or 0 .. 127)");
    }
    const std::optional<long long> velocity = parseInteger(parts[2]);
    if (!velocity || *velocity < 0 || *velocity > kMaxVelocity) {
      return fail("velocity '" + std::string(parts[2]) + "' is not 0 .. 127");
    }
    const std::optional<long long> length = parseInteger(parts[3]);
    if (!length || *length < 0 || *length > kMaxLength) {
      return fail("length '" + std::string(parts[3]) + "' is not 0 .. 65535 rows");
    }
    note.velocity = static_cast<int>(*velocity);
    note.length = static_cast<int>(*length);
    return EventSource{*row, note, where_};
  }

  // The row is the first word left of '='; the rest of that side goes to parseTarget. The right
  // side is kept as written text.
  std::optional<EventSource> readChange(std::string_view left, std::string_view right) {
    left = trim(left);
    const std::size_t space = left.find_first_of(" \t");
    if (space == std::string_view::npos) return fail("a change is written 'row target = value'");
    const std::optional<int> row = readRow(left.substr(0, space));
    if (!row) return std::nullopt;
    const TargetResult target = parseTarget(left.substr(space));
    if (!target.target) return fail(target.problem);
    const std::string_view value = trim(right);
    if (value.empty()) return fail("the change of '" + target.target->parameter + "' has no value");
    return EventSource{*row, ChangeSource{*target.target, WrittenValue{std::string(value)}}, where_};
  }

  // Returning nullopt_t lets each reader write "return fail(...)" whatever optional type it
  // returns.
  std::nullopt_t fail(const std::string& message) {
    diagnostics_.error(where_, message);
    return std::nullopt;
  }

  SourceLocation where_;
  int rows_;
  Diagnostics& diagnostics_;
};

}  // namespace

// A bad line is reported and skipped, so one run reports every bad line. Line numbers also rise
// for blank and comment lines, and a final newline ends the loop without an extra line. The stable
// sort keeps events of one row in written order.
std::vector<EventSource> parsePatternEvents(std::string_view text, const std::string& file, int firstLine, int rows,
                                            Diagnostics& diagnostics) {
  std::vector<EventSource> events;
  int line = firstLine;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view content = trim(withoutComment(text.substr(0, end)));
    if (!content.empty()) {
      LineReader reader(SourceLocation{file, line}, rows, diagnostics);
      if (std::optional<EventSource> event = reader.read(content)) events.push_back(std::move(*event));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
    ++line;
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const EventSource& a, const EventSource& b) { return a.row < b.row; });
  return events;
}

}  // namespace nightjar::song
