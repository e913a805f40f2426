/*
 * Checks a set of numbers held as inclusive ranges, which Ranges must list in ascending order with
 * touching ones merged. Fixed cases cover merging, splitting and empty ranges, and a random test
 * repeats each change on a std::set.
 */
#include "core/browse/rangeset.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace marvetta {
namespace {

using Ranges = std::vector<RangeSet::Range>;

TEST(RangeSetTest, MergesOverlappingAndAdjacentRanges) {
  RangeSet set;
  set.Insert(10, 12);
  set.Insert(0, 3);
  set.Insert(4, 5);    // touches 0..3
  set.Insert(11, 20);  // overlaps 10..12
  EXPECT_EQ(set.Ranges(), (Ranges{{0, 5}, {10, 20}}));
  // 6..9 exactly fills the gap between 5 and 10, so both neighbours join into one range.
  set.Insert(6, 9);
  EXPECT_EQ(set.Ranges(), (Ranges{{0, 20}}));
}

TEST(RangeSetTest, ErasingSplitsARange) {
  RangeSet set;
  set.Insert(0, 99'999'999);
  set.Erase(500, 500);
  EXPECT_EQ(set.Ranges(), (Ranges{{0, 499}, {501, 99'999'999}}));
  EXPECT_FALSE(set.Contains(500));
  EXPECT_TRUE(set.Contains(99'999'999));
  EXPECT_FALSE(set.Contains(100'000'000));
}

TEST(RangeSetTest, EmptyRangesChangeNothing) {
  RangeSet set;
  set.Insert(5, 4);
  EXPECT_TRUE(set.empty());
  set.Insert(1, 2);
  set.Erase(2, 1);
  EXPECT_EQ(set.Ranges(), (Ranges{{1, 2}}));
}

TEST(RangeSetTest, AgreesWithASetOfNumbers) {
  std::mt19937 random(1);
  for (int round = 0; round < 200; ++round) {
    RangeSet set;
    std::set<std::int64_t> reference;
    for (int op = 0; op < 30; ++op) {
      const std::int64_t first = random() % 60;
      // last lies between first - 1 and first + 8; the former is an empty range, for which the
      // loop below does nothing either.
      const std::int64_t last = first + static_cast<std::int64_t>(random() % 10) - 1;
      const bool insert = random() % 3 != 0;
      if (insert)
        set.Insert(first, last);
      else
        set.Erase(first, last);
      for (std::int64_t v = first; v <= last; ++v)
        if (insert)
          reference.insert(v);
        else
          reference.erase(v);
    }
    Ranges expected;
    for (std::int64_t v : reference) {
      // A std::set is walked in ascending order, so only the last range can be extended.
      if (!expected.empty() && expected.back().second + 1 == v)
        expected.back().second = v;
      else
        expected.emplace_back(v, v);
    }
    ASSERT_EQ(set.Ranges(), expected) << "round " << round;
    // No number above 59 + 8 = 67 is ever inserted, so both ends are overshot.
    for (std::int64_t v = -1; v < 75; ++v) ASSERT_EQ(set.Contains(v), reference.count(v) == 1);
  }
}

}  // namespace
}  // namespace marvetta
