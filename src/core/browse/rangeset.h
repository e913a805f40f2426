// A set of row numbers kept as disjoint ranges, so that selecting all of
// 100 million rows costs one entry. Adjacent ranges are merged. Values are
// row numbers: 0 to INT64_MAX - 1. Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace marvetta {

class RangeSet {
 public:
  using Range = std::pair<std::int64_t, std::int64_t>;  // first, last (inclusive)

  bool empty() const { return ranges_.empty(); }
  void Clear() { ranges_.clear(); }

  // Adds or removes first..last; an empty range (last < first) changes nothing.
  void Insert(std::int64_t first, std::int64_t last);
  void Erase(std::int64_t first, std::int64_t last);

  bool Contains(std::int64_t value) const;

  // Sorted, disjoint and not adjacent.
  std::vector<Range> Ranges() const;

 private:
  std::map<std::int64_t, std::int64_t> ranges_;  // first -> last
};

}  // namespace marvetta
