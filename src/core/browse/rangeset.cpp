/*
 * Edits and queries sorted ranges that neither overlap nor touch, so a value can lie only in the
 * last range starting at or before it.
 */
#include "core/browse/rangeset.h"

#include <algorithm>

namespace marvetta {

void RangeSet::Insert(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  // Swallow every range that overlaps or touches first..last.
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    if (before->second >= first - 1) it = before;
  }
  // With 1-3 and 5-7 held, inserting 4-4 takes in both (3 >= 4 - 1 and 5 <= 4 + 1) and stores 1-7.
  while (it != ranges_.end() && it->first <= last + 1) {
    first = std::min(first, it->first);
    last = std::max(last, it->second);
    it = ranges_.erase(it);
  }
  ranges_[first] = last;
}

void RangeSet::Erase(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin() && std::prev(it)->second >= first) it = std::prev(it);
  std::vector<Range> kept;
  while (it != ranges_.end() && it->first <= last) {
    if (it->first < first) kept.emplace_back(it->first, first - 1);
    if (it->second > last) kept.emplace_back(last + 1, it->second);
    it = ranges_.erase(it);
  }
  // The pieces go back without merging, as the erased gap parts them: erasing 3-5 from 1-9 leaves
  // 1-2 and 6-9.
  for (const Range& range : kept) ranges_[range.first] = range.second;
}

bool RangeSet::Contains(std::int64_t value) const {
  auto it = ranges_.upper_bound(value);
  return it != ranges_.begin() && std::prev(it)->second >= value;
}

std::vector<RangeSet::Range> RangeSet::Ranges() const { return {ranges_.begin(), ranges_.end()}; }

}  // namespace marvetta
