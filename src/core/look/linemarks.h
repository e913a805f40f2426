// The marked lines of one log: kept as sorted, disjoint ranges, so that
// marking a selection of millions of rows costs one entry. Marks are line
// numbers (from 0) and belong to the log they were made on (MarkedLog):
// they stay through appends, and a log rewritten or replaced drops them
// all, so that a mark never lands on another line.
//
// Plain values; not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"
#include "core/source/readat.h"

namespace marvetta {

class LineMarks {
 public:
  using Range = std::pair<std::int64_t, std::int64_t>;  // first, last (inclusive)

  bool empty() const { return ranges_.empty(); }
  // How many lines are marked.
  std::int64_t count() const { return ends_.empty() ? 0 : ends_.back(); }
  // Sorted, disjoint and not adjacent.
  const std::vector<Range>& ranges() const { return ranges_; }

  bool IsMarked(std::int64_t line) const;

  void Mark(std::int64_t first, std::int64_t last);
  void Unmark(std::int64_t first, std::int64_t last);
  void Clear();
  // Toggles the lines of a selection (sorted, disjoint ranges): when every
  // one of them is marked they are unmarked, else all are marked, as a
  // toggle of one line does.
  void Toggle(const std::vector<Range>& selection);

  // The first marked line after `line`, wrapping round past the last to
  // the first; nullopt when none is marked. Previous goes the other way.
  std::optional<std::int64_t> Next(std::int64_t line) const;
  std::optional<std::int64_t> Previous(std::int64_t line) const;

  // The marked lines in order, as a list shows them: the i-th (0 <= i <
  // count()), and the place in that list of a marked line (nullopt for a
  // line not marked).
  std::int64_t LineAt(std::int64_t i) const;
  std::optional<std::int64_t> PlaceOf(std::int64_t line) const;

  // The ranges of marks kept, as ranges() gives them; ranges that are not
  // sorted, disjoint and apart give nullopt.
  static std::optional<LineMarks> FromRanges(const std::vector<Range>& ranges);

 private:
  void Reckon();  // ends_ again after a change

  std::vector<Range> ranges_;
  std::vector<std::int64_t> ends_;  // marks up to and including each range
};

// A log's marks and the log they were made on: its path, and its bytes
// counted when they last held (their number and their FingerprintOf).
struct MarkedLog {
  std::string path;
  std::uint64_t bytes = 0;
  std::uint64_t fingerprint = 0;
  LineMarks marks;

  // No marks yet, for the log `index` counts at `path`.
  static MarkedLog Of(std::string path, const LineIndex& index);

  // After a look at the log (logchange.h) brought `index` up to date: an
  // append keeps the marks, a rewrite or another file drops them all.
  void Follow(LogChange change, const LineIndex& index);

  // Whether marks kept for the log are still of the file behind `read`
  // (the file's own bytes, compressed or not, as the index's fingerprint
  // is), now `size` bytes long: it still begins with the bytes counted
  // then, so only appends came since.
  bool HoldsFor(const ReadAtFunction& read, std::uint64_t size) const;
};

}  // namespace marvetta
