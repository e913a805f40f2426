/*
 * Keeps marked lines as sorted ranges with at least one unmarked line between neighbours, and ties
 * them to the log they belong to. Mark and Unmark rebuild the range list in one pass and then call
 * Reckon, which renews the running totals in ends_. Lookups binary search the ranges by line, or
 * ends_ by place, so the two vectors must change together. MarkedLog records a byte count and
 * fingerprint by which kept marks are later matched to a file.
 */
#include "core/look/linemarks.h"

#include <algorithm>

#include "core/browse/fingerprint.h"

namespace marvetta {

bool LineMarks::IsMarked(std::int64_t line) const {
  // The range before the first one starting after `line` is the only one that can hold it.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                [](std::int64_t l, const Range& r) { return l < r.first; });
  return after != ranges_.begin() && std::prev(after)->second >= line;
}

void LineMarks::Mark(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  std::vector<Range> merged;
  merged.reserve(ranges_.size() + 1);
  Range added{first, last};
  bool placed = false;
  for (const Range& range : ranges_) {
    // The + 1 makes touching ranges join: with {2,4} and {8,9}, marking 5 to 7 grows `added` to
    // {2,7}, then {2,9}.
    if (range.second + 1 < added.first) {
      merged.push_back(range);
    } else if (added.second + 1 < range.first) {
      if (!placed) merged.push_back(added), placed = true;
      merged.push_back(range);
    } else {
      added = {std::min(added.first, range.first), std::max(added.second, range.second)};
    }
  }
  if (!placed) merged.push_back(added);
  ranges_ = std::move(merged);
  Reckon();
}

void LineMarks::Unmark(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  std::vector<Range> kept;
  kept.reserve(ranges_.size() + 1);
  for (const Range& range : ranges_) {
    if (range.second < first || range.first > last) {
      kept.push_back(range);
      continue;
    }
    // A range reaching past both sides is split: unmarking 4 to 6 in {2,9} leaves {2,3} and {7,9}.
    // That is why one extra entry is reserved.
    if (range.first < first) kept.push_back({range.first, first - 1});
    if (range.second > last) kept.push_back({last + 1, range.second});
  }
  ranges_ = std::move(kept);
  Reckon();
}

void LineMarks::Clear() {
  ranges_.clear();
  ends_.clear();
}

void LineMarks::Toggle(const std::vector<Range>& selection) {
  // Decided before anything changes. As touching ranges are always joined, a fully marked
  // selection range lies inside a single marked range, so one lookup for its end is enough.
  const bool all_marked = std::all_of(selection.begin(), selection.end(), [this](const Range& s) {
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), s.first,
                                  [](std::int64_t l, const Range& r) { return l < r.first; });
    return after != ranges_.begin() && std::prev(after)->second >= s.second;
  });
  for (const Range& s : selection) all_marked ? Unmark(s.first, s.second) : Mark(s.first, s.second);
}

std::optional<std::int64_t> LineMarks::Next(std::int64_t line) const {
  if (ranges_.empty()) return std::nullopt;
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                [](std::int64_t l, const Range& r) { return l < r.first; });
  // Inside a range the next line is marked too; from its last line the search moves to the next
  // range, or wraps to the first.
  if (after != ranges_.begin() && std::prev(after)->second > line) return line + 1;
  return after == ranges_.end() ? ranges_.front().first : after->first;
}

std::optional<std::int64_t> LineMarks::Previous(std::int64_t line) const {
  if (ranges_.empty()) return std::nullopt;
  // Finds ranges that start strictly before `line`, so a line that begins a range steps back to
  // the range before it, or wraps to the last mark.
  auto after = std::lower_bound(ranges_.begin(), ranges_.end(), line,
                                [](const Range& r, std::int64_t l) { return r.first < l; });
  if (after == ranges_.begin()) return ranges_.back().second;
  const Range& before = *std::prev(after);
  // Gives the line just above when `line` is inside the range or right after it, else the range's
  // last line.
  return std::min(before.second, line - 1);
}

std::int64_t LineMarks::LineAt(std::int64_t i) const {
  const auto range = std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin();
  const std::int64_t before = range == 0 ? 0 : ends_[static_cast<std::size_t>(range) - 1];
  return ranges_[static_cast<std::size_t>(range)].first + (i - before);
}

std::optional<std::int64_t> LineMarks::PlaceOf(std::int64_t line) const {
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), line,
                                [](std::int64_t l, const Range& r) { return l < r.first; });
  if (after == ranges_.begin() || std::prev(after)->second < line) return std::nullopt;
  const auto range = static_cast<std::size_t>(std::prev(after) - ranges_.begin());
  const std::int64_t before = range == 0 ? 0 : ends_[range - 1];
  return before + (line - ranges_[range].first);
}

std::optional<LineMarks> LineMarks::FromRanges(const std::vector<Range>& ranges) {
  LineMarks marks;
  for (const Range& range : ranges) {
    // Touching ranges are refused as well as overlapping ones, since Toggle relies on the gaps.
    if (range.first < 0 || range.second < range.first ||
        (!marks.ranges_.empty() && marks.ranges_.back().second + 1 >= range.first))
      return std::nullopt;
    marks.ranges_.push_back(range);
  }
  marks.Reckon();
  return marks;
}

void LineMarks::Reckon() {
  ends_.resize(ranges_.size());
  std::int64_t total = 0;
  for (std::size_t i = 0; i < ranges_.size(); ++i)
    ends_[i] = total += ranges_[i].second - ranges_[i].first + 1;
}

MarkedLog MarkedLog::Of(std::string path, const LineIndex& index) {
  return {std::move(path), index.file_bytes(), index.fingerprint(), {}};
}

void MarkedLog::Follow(LogChange change, const LineIndex& index) {
  // Other kinds of change leave the marks and the recorded bytes as they are.
  if (change != LogChange::kGrown && change != LogChange::kRewritten) return;
  if (change == LogChange::kRewritten) marks.Clear();
  bytes = index.file_bytes();
  fingerprint = index.fingerprint();
}

bool MarkedLog::HoldsFor(const ReadAtFunction& read, std::uint64_t size) const {
  // The size is compared first, so a file now shorter is refused without being read.
  return size >= bytes && FingerprintOf(read, bytes) == fingerprint;
}

}  // namespace marvetta
