/*
 * Steps from one file line to the nearest matching one by searching stretches of the file, with a
 * whole search as fallback. Both FindNextLine overloads hand Step a LineFinder and a callback that
 * runs the whole search; Step checks the starting place and picks the forward or backward walk.
 * The walks clear the shared `proven` flag when a stretch cannot be proven, which tells that
 * nullopt apart from "no line matches".
 */
#include "core/search/findnext.h"

#include <algorithm>

#include "core/search/search.h"

namespace marvetta {

std::optional<LineStep> NextResultLine(const ResultStore& results, std::int64_t from_line,
                                       StepDirection direction) {
  if (results.empty()) return std::nullopt;
  if (direction == StepDirection::kForward) {
    for (std::size_t i = 0; i < results.size(); ++i)
      if (results.file_line(i) > from_line) return LineStep{results.file_line(i), false};
    return LineStep{results.file_line(0), true};
  }
  for (std::size_t i = results.size(); i-- > 0;)
    if (results.file_line(i) < from_line) return LineStep{results.file_line(i), false};
  return LineStep{results.file_line(results.size() - 1), true};
}

namespace {

using Pick = LineFinder::Pick;

// Forward: the lines after `from`, then from the data's start up to and
// including `from`'s line. nullopt in `proven` when a stretch is unproven.
std::optional<LineStep> StepForward(LineFinder& finder, LinePlace from, bool& proven) {
  // On the last line this is data_end: the first Find then gets an empty stretch and the second
  // covers all the data.
  const std::uint64_t next = finder.NextLineStart(from.offset, finder.data_end());
  const auto after = finder.Find(next, finder.data_end(), Pick::kFirst);
  if (!after) return proven = false, std::nullopt;
  if (after->line >= 0) return LineStep{from.line + 1 + after->line, false};
  const auto before = finder.Find(finder.data_begin(), next, Pick::kFirst);
  if (!before) return proven = false, std::nullopt;
  if (before->line >= 0) return LineStep{before->line, true};
  return std::nullopt;
}

// Backward: windows ending at `from`, each twice the one before (up to the
// largest), each starting at a line start; then from `from` to the end.
std::optional<LineStep> StepBackward(LineFinder& finder, LinePlace from,
                                     const FindNextOptions& options, bool& proven) {
  const std::uint64_t begin = finder.data_begin();
  std::uint64_t window_end = from.offset;
  std::int64_t line_at_end = from.line;
  // A window of 0 would stay 0 when doubled, and the loop would never end.
  std::uint64_t window = std::max<std::uint64_t>(options.first_window, 2);
  while (window_end > begin) {
    const std::uint64_t target = window_end - std::min(window_end - begin, window);
    // `target` usually falls inside a line; that line is left to the next window, which ends at
    // `start`.
    const std::uint64_t start = target == begin ? begin : finder.NextLineStart(target, window_end);
    if (start == window_end) {
      window *= 2;  // one line longer than the window: reach further back
      continue;
    }
    const auto found = finder.Find(start, window_end, Pick::kLast);
    if (!found) return proven = false, std::nullopt;
    const std::int64_t line_at_start = line_at_end - found->line_feeds;
    if (found->line >= 0) return LineStep{line_at_start + found->line, false};
    window_end = start;
    line_at_end = line_at_start;
    // A window that a long line already pushed past max_window keeps its size instead of shrinking
    // back.
    window = std::min(window * 2, std::max(options.max_window, window));
  }
  const auto rest = finder.Find(from.offset, finder.data_end(), Pick::kLast);
  if (!rest) return proven = false, std::nullopt;
  if (rest->line >= 0) return LineStep{from.line + rest->line, true};
  return std::nullopt;
}

}  // namespace

namespace {

// The step with `finder`, or from `whole_search`'s results where the
// finder cannot prove its answer.
template <typename WholeSearch>
std::optional<LineStep> Step(LineFinder&& finder, const WholeSearch& whole_search, LinePlace from,
                             StepDirection direction, const FindNextOptions& options) {
  if (options.used_whole_search) *options.used_whole_search = false;
  if (from.line == 0) from.offset = finder.data_begin();
  bool proven = finder.usable() && from.line >= 0 && finder.IsLineStart(from.offset) &&
                (from.offset == finder.data_begin()) == (from.line == 0);
  std::optional<LineStep> step;
  if (proven)
    step = direction == StepDirection::kForward ? StepForward(finder, from, proven)
                                                : StepBackward(finder, from, options, proven);
  if (proven) return step;
  if (options.used_whole_search) *options.used_whole_search = true;
  return NextResultLine(whole_search().lines, from.line, direction);
}

}  // namespace

std::optional<LineStep> FindNextLine(const LogPaths& path, std::u16string_view text,
                                     bool case_sensitive, Encoding encoding, LinePlace from,
                                     StepDirection direction, const FindNextOptions& options) {
  return Step(
      LineFinder(path, text, case_sensitive, encoding, options.search),
      [&] { return SearchLines(path, text, case_sensitive, encoding); }, from, direction, options);
}

std::optional<LineStep> FindNextLine(const LogPaths& path, const Regex& pattern,
                                     Encoding encoding, LinePlace from, StepDirection direction,
                                     const FindNextOptions& options) {
  return Step(
      LineFinder(path, pattern, encoding, options.search),
      [&] {
        const LogFiles file = OpenLogToSearch(path);
        return SearchLinesMatching(file, pattern, encoding);
      },
      from, direction, options);
}

std::optional<LinePlace> PlaceOfLine(const LogPaths& path, Encoding encoding,
                                     std::int64_t line) {
  if (line < 0) return std::nullopt;
  LineFinder finder(path, u"", false, encoding);
  const std::uint64_t begin = finder.data_begin();
  if (line == 0) return LinePlace{0, begin};
  const auto offset =
      finder.AfterLineFeeds(begin, finder.data_end(), static_cast<std::uint64_t>(line));
  if (!offset) return std::nullopt;
  return LinePlace{line, *offset};
}

}  // namespace marvetta
