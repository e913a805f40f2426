// Stepping from a file line to the next (or previous) line that holds a
// text, with the search's own rules (decoder, line breaks, case folding),
// wrapping around the file's ends.
//
// The answer is defined by the search: forward, the first result of
// SearchLinesReference (SearchLinesMatchingReference for a regular
// expression) whose file line comes after the current one, or else
// its first result (wrapped); backward, the last result before the current
// line, or else its last result (wrapped). NextResultLine computes exactly
// that from a search's results; FindNextLine finds the same line from the
// current line's place in the file, reading only as far as it must: forward
// up to the line found, backward in windows that grow from the current line
// toward the file's start. Where the fast search cannot prove a stretch
// (see LineFinder in fastsearch.h) it runs the whole search and picks from
// its results.
//
// Safe from any thread; each call opens the file for itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/search/fastsearch.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"

namespace marvetta {

// Where a file line begins: its number (from 0, counted by line feeds) and
// the byte offset of its first byte.
struct LinePlace {
  std::int64_t line = 0;
  std::uint64_t offset = 0;
};

enum class StepDirection { kForward, kBackward };

struct LineStep {
  std::int64_t line = 0;  // the file line found
  bool wrapped = false;   // found past the file's end (or before its start)

  bool operator==(const LineStep&) const = default;
};

// The reference: the step from `from_line` among a search's results (in
// file order); nullopt when there are none.
std::optional<LineStep> NextResultLine(const ResultStore& results, std::int64_t from_line,
                                       StepDirection direction);

struct FindNextOptions {
  FastSearchOptions search;
  std::uint64_t first_window = std::uint64_t{1} << 20;  // backward: bytes read first
  std::uint64_t max_window = std::uint64_t{64} << 20;   // backward: the most it grows to
  // When set, told whether the whole search gave the answer.
  bool* used_whole_search = nullptr;
};

// The step from the line at `from` (a line start of the file as the
// encoding counts line feeds; a place that is not one costs a whole search)
// to the next or previous line that holds the text; nullopt when no line
// does. `path` may name the files of a set (source/logfiles.h), read as
// one log. Throws std::runtime_error "Cannot open file "<path>". <reason>".
std::optional<LineStep> FindNextLine(const LogPaths& path, std::u16string_view text,
                                     bool case_sensitive, Encoding encoding, LinePlace from,
                                     StepDirection direction, const FindNextOptions& options = {});
// The same to the next or previous line that `pattern` matches, as
// SearchLinesMatchingReference finds them.
std::optional<LineStep> FindNextLine(const LogPaths& path, const Regex& pattern,
                                     Encoding encoding, LinePlace from, StepDirection direction,
                                     const FindNextOptions& options = {});

// The place of file line `line`, counted in the encoding's line feeds from
// the data's start (after the decoder's mark); nullopt when the file has no
// such line. Reads the file up to that line.
std::optional<LinePlace> PlaceOfLine(const LogPaths& path, Encoding encoding, std::int64_t line);

}  // namespace marvetta
