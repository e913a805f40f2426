#include "core/browse/rowcache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace marvetta {
namespace {

// A file whose row r reads "r<r>", with `rows` rows; records each read.
struct FakeFile {
  std::int64_t rows = 1'000'000;
  bool fail = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;

  RowCache::RangeReader Reader() {
    return [this](std::int64_t first, std::int64_t last) {
      reads.emplace_back(first, last);
      if (fail) throw std::runtime_error("gone");
      std::vector<std::u16string> out;
      for (std::int64_t r = first; r <= last && r < rows; ++r) out.push_back(Text(r));
      return out;
    };
  }
  static std::u16string Text(std::int64_t r) {
    std::string s = "r" + std::to_string(r);
    return {s.begin(), s.end()};
  }
};

// The row numbers of the entries, front first.
std::vector<std::int64_t> RowNumbers(const RowCache& cache) {
  std::vector<std::int64_t> rows;
  for (std::size_t i = 0; i < cache.size(); ++i) rows.push_back(cache[i].rowno);
  return rows;
}

TEST(RowCacheTest, NewEntriesAreRowZeroAndEmpty) {
  RowCache cache;
  cache.Reset(3);
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{0, 0, 0}));
  ASSERT_NE(cache.Find(0), nullptr);
  EXPECT_EQ(*cache.Find(0), u"");
  EXPECT_EQ(cache.Find(1), nullptr);
}

TEST(RowCacheTest, TheFirstFillPutsRowIInEntryI) {
  FakeFile file;
  RowCache cache;
  cache.Reset(5);
  cache.Fill(file.Reader()(0, 999));
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(*cache.Find(4), u"r4");
}

TEST(RowCacheTest, AFirstFillWithFewerRowsLeavesTheRestNew) {
  RowCache cache;
  cache.Reset(4);
  cache.Fill({u"a", u"b"});
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{0, 1, 0, 0}));
  EXPECT_EQ(*cache.Find(0), u"a");
}

TEST(RowCacheTest, AHitReadsNothing) {
  FakeFile file;
  RowCache cache;
  cache.Reset(10);
  cache.Fill(file.Reader()(0, 9));
  file.reads.clear();
  EXPECT_FALSE(cache.Ensure(3, 7, file.Reader()));
  EXPECT_FALSE(cache.Ensure(5, 4, file.Reader()));  // an empty range
  EXPECT_TRUE(file.reads.empty());
}

TEST(RowCacheTest, AMissShiftsByTheRangeAndFillsTheFront) {
  FakeFile file;
  RowCache cache;
  cache.Reset(6);
  cache.Fill(file.Reader()(0, 5));
  // Row 6 is missing: the whole range 5..7 is read again.
  EXPECT_TRUE(cache.Ensure(5, 7, file.Reader()));
  EXPECT_EQ(file.reads.back(), (std::pair<std::int64_t, std::int64_t>{5, 7}));
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{5, 6, 7, 0, 1, 2}));
  EXPECT_EQ(*cache.Find(7), u"r7");
  EXPECT_EQ(cache.Find(4), nullptr);  // dropped off the end
}

TEST(RowCacheTest, EntriesWithoutANewRowKeepTheirOldContents) {
  RowCache cache;
  cache.Reset(4);
  cache.Fill({u"old0", u"old1", u"old2", u"old3"});
  // Row 4 is past the end: the read gives one row for a range of two.
  EXPECT_TRUE(cache.Ensure(
      3, 4, [](std::int64_t, std::int64_t) { return std::vector<std::u16string>{u"new3"}; }));
  // Shifted by two, then entry 0 refilled; entry 1 still holds row 1.
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{3, 1, 0, 1}));
  EXPECT_EQ(*cache.Find(3), u"new3");
  EXPECT_EQ(*cache.Find(1), u"old1");
  EXPECT_EQ(cache.Find(2), nullptr);
}

TEST(RowCacheTest, ARangeAsLongAsTheCacheMovesNothingAndFillsItAll) {
  FakeFile file;
  RowCache cache;
  cache.Reset(3);
  cache.Fill(file.Reader()(0, 2));
  EXPECT_TRUE(cache.Ensure(10, 15, file.Reader()));
  // Only as many rows as the cache holds are read.
  EXPECT_EQ(file.reads.back(), (std::pair<std::int64_t, std::int64_t>{10, 12}));
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{10, 11, 12}));
}

TEST(RowCacheTest, AFailedReadIsDroppedAndLeavesTheShiftedEntries) {
  FakeFile file;
  RowCache cache;
  cache.Reset(5);
  cache.Fill(file.Reader()(0, 4));
  file.fail = true;
  EXPECT_TRUE(cache.Ensure(100, 101, file.Reader()));
  // Entries 0 and 1 keep what they held before the shift.
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{0, 1, 0, 1, 2}));
  EXPECT_EQ(*cache.Find(1), u"r1");
  EXPECT_EQ(cache.Find(100), nullptr);
  // The rows are still missing: the next announcement reads again.
  EXPECT_TRUE(cache.Ensure(100, 101, file.Reader()));
  EXPECT_EQ(file.reads.size(), 3u);
}

TEST(RowCacheTest, RowsPastTheEndAreNeverCachedAndMissAgain) {
  FakeFile file;
  file.rows = 4;
  RowCache cache;
  cache.Reset(4);
  cache.Fill(file.Reader()(0, 3));
  EXPECT_TRUE(cache.Ensure(3, 4, file.Reader()));
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{3, 1, 0, 1}));
  EXPECT_TRUE(cache.Ensure(3, 4, file.Reader()));
}

TEST(RowCacheTest, AnEmptyCacheReadsNothing) {
  FakeFile file;
  RowCache cache;
  cache.Reset(0);
  EXPECT_TRUE(cache.Ensure(0, 5, file.Reader()));
  EXPECT_TRUE(file.reads.empty());
  EXPECT_EQ(cache.size(), 0u);
}

// ---- a file that grows while it is shown ----

TEST(RowCacheTest, AGrownCacheHoldsMoreRowsAndItsNewEntriesShadowNoRow) {
  FakeFile file;
  file.rows = 3;
  RowCache cache;
  cache.Reset(3);
  cache.Fill({u"r0"});
  cache.Ensure(1, 2, file.Reader());
  file.rows = 100;
  cache.Grow(10);
  EXPECT_EQ(cache.size(), 10u);
  EXPECT_EQ(RowNumbers(cache), (std::vector<std::int64_t>{1, 2, 0, -1, -1, -1, -1, -1, -1, -1}));
  // A range of ten rows now fits, the grown entries taking the old ones.
  file.reads.clear();
  cache.Ensure(5, 14, file.Reader());
  EXPECT_EQ(file.reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 14}}));
  EXPECT_TRUE(cache.Contains(5, 14));
  cache.Grow(4);  // never shrinks
  EXPECT_EQ(cache.size(), 10u);
}

TEST(RowCacheTest, ForgottenRowsAreReadAgainAndTheOthersStay) {
  FakeFile file;
  RowCache cache;
  cache.Reset(10);
  cache.Ensure(0, 9, file.Reader());
  cache.Forget(8);
  EXPECT_EQ(cache.Find(8), nullptr);
  EXPECT_EQ(cache.Find(9), nullptr);
  ASSERT_NE(cache.Find(7), nullptr);
  EXPECT_EQ(*cache.Find(7), u"r7");
  file.reads.clear();
  EXPECT_FALSE(cache.Ensure(0, 7, file.Reader()));
  EXPECT_TRUE(cache.Ensure(7, 9, file.Reader()));
  EXPECT_EQ(*cache.Find(9), u"r9");
}

}  // namespace
}  // namespace marvetta
