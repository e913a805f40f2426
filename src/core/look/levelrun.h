// The levels of a run of a log's text (a chunk of a pass over it), handed
// over in pieces in order, as the pass reads them. The lines that end in
// the run are recognised as their line feeds come (level.h), each known by
// the number of the run's line feeds before it, so the run needs no line
// number of its own. What lies before the run's first line feed and after
// its last is only kept, its first kLevelPrefixUnits units, for whoever
// joins the runs to finish the lines they are parts of; a run that is
// known to begin at a line's start recognises that line itself.
//
// Memory: the counts, the marked lines (ERROR, WARN and worse, for the
// overview) and two prefixes. Used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/lineencoding.h"
#include "core/look/level.h"

namespace marvetta {

// The level of a line in `encoding` whose first units (at most
// kLevelPrefixUnits of them, whole units) are `prefix`.
Level LevelOfPrefix(LineEncoding encoding, std::string_view prefix);

// Adds to `kept`, the first units of a line, what fits of the line's
// next `units` in kLevelPrefixUnits.
void KeepPrefix(std::string& kept, std::string_view units, LineEncoding encoding);

class LevelRun {
 public:
  // A line of level WARN or worse: the one after the run's `after`-th line
  // feed (0: the line it begins with).
  struct Marked {
    std::uint64_t after;
    Level level;
  };

  // `at_line_start`: the run begins a line, which is then one of its own.
  // The lines after fewer than `skipped` of its line feeds are not counted.
  LevelRun(LineEncoding encoding, bool at_line_start, std::uint64_t skipped = 0);

  // The run's next units (whole units).
  void Add(std::string_view units);

  // The lines counted, of each level, and those marked among them.
  const std::array<std::uint64_t, kLevelCount>& tally() const { return tally_; }
  const std::vector<Marked>& marked() const { return marked_; }
  std::uint64_t line_feeds() const { return line_feeds_; }

  // The first units of what lay before the first line feed (all that was
  // added while none came); empty for a run that begins a line.
  std::string_view head() const { return head_; }
  // The first units of what lies after the last line feed: the start of a
  // line that the run leaves unended.
  std::string_view tail() const { return open_; }

 private:
  // Counts `level` for the line after the run's `after`-th line feed.
  void Count(std::uint64_t after, Level level);
  LineEncoding encoding_;
  std::size_t unit_;
  std::uint64_t skipped_;
  bool in_head_;
  std::uint64_t line_feeds_ = 0;
  std::string head_;
  std::string open_;  // the line begun in an earlier piece and not ended yet
  std::array<std::uint64_t, kLevelCount> tally_{};
  std::vector<Marked> marked_;
};

}  // namespace marvetta
