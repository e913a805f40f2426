/*
 * Checks that LineMarks keeps marked lines as sorted, merged ranges, and that MarkedLog ties such
 * marks to the bytes of one log. The LineMarks tests work on bare line numbers, counted from 0.
 * The MarkedLog tests index an in-memory file, change its bytes, bring the index up to date and
 * only then call Follow, which learns the new state from that index.
 */
#include "core/look/linemarks.h"

#include <gtest/gtest.h>

#include "core/browse/browse_source.h"
#include "core/browse/fingerprint.h"

namespace marvetta {
namespace {

using Ranges = std::vector<LineMarks::Range>;

TEST(LineMarksTest, MarksAreKeptAsMergedRanges) {
  LineMarks marks;
  marks.Mark(5, 5);
  marks.Mark(7, 9);
  marks.Mark(6, 6);  // joins both
  marks.Mark(20, 30);
  EXPECT_EQ(marks.ranges(), (Ranges{{5, 9}, {20, 30}}));
  // Both ends of a range count: 5 to 9 is 5 lines and 20 to 30 is 11.
  EXPECT_EQ(marks.count(), 16);
  marks.Unmark(8, 25);
  EXPECT_EQ(marks.ranges(), (Ranges{{5, 7}, {26, 30}}));
  EXPECT_TRUE(marks.IsMarked(7));
  EXPECT_FALSE(marks.IsMarked(8));
  // A hundred million lines are one range.
  marks.Mark(0, 99'999'999);
  EXPECT_EQ(marks.ranges(), (Ranges{{0, 99'999'999}}));
}

TEST(LineMarksTest, ToggleMarksASelectionUnlessAllOfItIsMarked) {
  LineMarks marks;
  marks.Toggle({{3, 3}});
  EXPECT_EQ(marks.ranges(), (Ranges{{3, 3}}));
  // Partly marked: all of it gets marked.
  marks.Toggle({{1, 4}, {8, 8}});
  EXPECT_EQ(marks.ranges(), (Ranges{{1, 4}, {8, 8}}));
  // All marked: all of it is unmarked.
  marks.Toggle({{2, 3}, {8, 8}});
  // Taking 2 and 3 out of the middle of 1 to 4 splits that range in two.
  EXPECT_EQ(marks.ranges(), (Ranges{{1, 1}, {4, 4}}));
  marks.Toggle({{1, 1}});
  marks.Toggle({{4, 4}});
  EXPECT_TRUE(marks.empty());
}

TEST(LineMarksTest, NextAndPreviousWrapAround) {
  LineMarks marks;
  EXPECT_EQ(marks.Next(0), std::nullopt);
  EXPECT_EQ(marks.Previous(0), std::nullopt);
  marks.Mark(10, 12);
  marks.Mark(40, 40);
  EXPECT_EQ(marks.Next(0), 10);
  EXPECT_EQ(marks.Next(10), 11);
  EXPECT_EQ(marks.Next(12), 40);
  EXPECT_EQ(marks.Next(40), 10);  // wraps past the last
  EXPECT_EQ(marks.Next(99), 10);
  EXPECT_EQ(marks.Previous(99), 40);
  EXPECT_EQ(marks.Previous(40), 12);
  EXPECT_EQ(marks.Previous(12), 11);
  EXPECT_EQ(marks.Previous(10), 40);  // wraps past the first
  LineMarks one;
  one.Mark(7, 7);
  // A lone mark is its own neighbour: the search wraps round to it instead of giving nullopt.
  EXPECT_EQ(one.Next(7), 7);
  EXPECT_EQ(one.Previous(7), 7);
}

TEST(LineMarksTest, TheMarkedLinesListInOrder) {
  LineMarks marks;
  marks.Mark(40, 40);
  marks.Mark(10, 12);
  marks.Mark(100, 101);
  std::vector<std::int64_t> listed;
  for (std::int64_t i = 0; i < marks.count(); ++i) listed.push_back(marks.LineAt(i));
  EXPECT_EQ(listed, (std::vector<std::int64_t>{10, 11, 12, 40, 100, 101}));
  for (std::int64_t i = 0; i < marks.count(); ++i) EXPECT_EQ(marks.PlaceOf(marks.LineAt(i)), i);
  EXPECT_EQ(marks.PlaceOf(13), std::nullopt);
}

TEST(LineMarksTest, RangesReadBackOnlyWhenWellFormed) {
  EXPECT_EQ(LineMarks::FromRanges({{1, 2}, {5, 9}})->count(), 7);
  // In turn: ends reversed, ranges out of order, ranges that touch and so should be one, and a
  // negative line.
  for (const Ranges& bad : {Ranges{{2, 1}}, Ranges{{5, 9}, {1, 2}}, Ranges{{1, 2}, {3, 4}},
                            Ranges{{-1, 2}}})
    EXPECT_EQ(LineMarks::FromRanges(bad), std::nullopt);
}

TEST(MarkedLogTest, MarksFollowAppendsAndAreDroppedOnARewrite) {
  testing::MemoryFile file{"one\ntwo\nthree\n"};
  LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  MarkedLog log = MarkedLog::Of("/x.log", index);
  log.marks.Mark(1, 2);
  // Appended: the marks stay, and the log's bytes now include the new ones.
  file.bytes += "four\n";
  ASSERT_GT(ExtendLineIndex(file.Reader(), index), 0u);
  // Taken again over the grown bytes before Follow, so that the log is then held against all of
  // them.
  index.TakeFingerprint(file.Reader());
  log.Follow(LogChange::kGrown, index);
  EXPECT_EQ(log.marks.ranges(), (Ranges{{1, 2}}));
  EXPECT_EQ(log.bytes, file.bytes.size());
  EXPECT_TRUE(log.HoldsFor(file.Reader(), file.bytes.size()));
  // Rewritten: every mark goes, none moves onto another line.
  file.bytes = "zero\none\ntwo\nthree\nfour\n";
  // Lines have shifted by one here: the old marks 1 and 2 stood for "two" and "three" and would
  // now name "one" and "two".
  index = BuildLineIndex(file.Reader(), file.bytes.size());
  log.Follow(LogChange::kRewritten, index);
  EXPECT_TRUE(log.marks.empty());
  EXPECT_TRUE(log.HoldsFor(file.Reader(), file.bytes.size()));
}

TEST(MarkedLogTest, KeptMarksHoldForTheSameLogGrownButNotForAnother) {
  testing::MemoryFile file{"alpha\nbeta\n"};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  const MarkedLog kept = MarkedLog::Of("/x.log", index);
  testing::MemoryFile grown{file.bytes + "gamma\n"};
  EXPECT_TRUE(kept.HoldsFor(grown.Reader(), grown.bytes.size()));
  // Longer than the indexed 11 bytes, so only the changed content can tell it apart.
  testing::MemoryFile replaced{"alpha\nBETA\ngamma\n"};
  EXPECT_FALSE(kept.HoldsFor(replaced.Reader(), replaced.bytes.size()));
  testing::MemoryFile shorter{"alpha\n"};
  EXPECT_FALSE(kept.HoldsFor(shorter.Reader(), shorter.bytes.size()));
}

}  // namespace
}  // namespace marvetta
