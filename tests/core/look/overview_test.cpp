#include "core/look/overview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/look/levelmap.h"
#include "core/search/search.h"

namespace marvetta {
namespace {

// The rows of `rows` whose `field` is not 0.
std::vector<int> Ticks(const std::vector<OverviewRow>& rows, std::uint32_t OverviewRow::*field) {
  std::vector<int> ticks;
  for (std::size_t y = 0; y < rows.size(); ++y)
    if (rows[y].*field) ticks.push_back(static_cast<int>(y));
  return ticks;
}

// A log of `lines` lines: "needle" on the lines `needles` name, an ERROR
// on `error`, a WARN on `warn` and the line after it, plain lines between.
std::filesystem::path WriteLog(int lines, const std::vector<int>& needles, int error, int warn) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("marvetta_overview_" + std::to_string(::getpid()) + ".log");
  std::ofstream out(path, std::ios::binary);
  for (int line = 0; line < lines; ++line) {
    if (std::find(needles.begin(), needles.end(), line) != needles.end()) out << "a needle";
    else if (line == error) out << "ERROR x";
    else if (line == warn || line == warn + 1) out << "WARN y";
    else out << "plain " << line;
    if (line + 1 < lines) out << '\n';
  }
  return path;
}

// The overview of such a log, its matches found by the search and its
// levels by their pass, with lines [marked_first, marked_last] marked.
std::vector<OverviewRow> OverviewOf(const std::filesystem::path& path, int height,
                                    std::int64_t marked_first, std::int64_t marked_last) {
  std::vector<OverviewRow> rows;
  {
    platform::ReadOnlyFile file = OpenLogFile(path.string());
    const LineIndex index = BuildLineIndex(file);
    LevelMap levels(index.line_count());
    ScanLevels(ReadsOf(file), index, levels);
    const SearchOutcome found = SearchLines(path.string(), u"needle", false, Encoding::Default);
    LineBins matches(index.line_count());
    for (std::size_t i = 0; i < found.lines.size(); ++i) matches.Add(found.lines.file_line(i));
    LineMarks marks;
    marks.Mark(marked_first, marked_last);
    rows = DrawOverview(index.line_count(), height, &levels.errors(), &levels.warnings(), &marks,
                        &matches);
  }
  // Closed first: Windows removes no file that is open.
  std::filesystem::remove(path);
  return rows;
}

TEST(OverviewTest, MatchesLevelsAndMarksOfAFileSitAtTheirProportions) {
  const std::vector<OverviewRow> rows =
      OverviewOf(WriteLog(8000, {0, 2000, 4000, 7999}, 800, 6000), 200, 2400, 2479);
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_EQ(Ticks(rows, &OverviewRow::matches), (std::vector<int>{0, 50, 100, 199}));
  EXPECT_EQ(Ticks(rows, &OverviewRow::errors), (std::vector<int>{20}));
  EXPECT_EQ(Ticks(rows, &OverviewRow::warnings), (std::vector<int>{150}));
  EXPECT_EQ(rows[150].warnings, 2u);
  EXPECT_EQ(Ticks(rows, &OverviewRow::marks), (std::vector<int>{60, 61}));
  EXPECT_EQ(rows[60].marks, 40u);
  EXPECT_EQ(rows[60].lines, 40u);
  // A click goes to the first line a row stands for.
  EXPECT_EQ(OverviewLineAt(0, 8000, 200), 0);
  EXPECT_EQ(OverviewLineAt(100, 8000, 200), 4000);
  EXPECT_EQ(OverviewLineAt(250, 8000, 200), 7960);
}

TEST(OverviewTest, ALongLogsBinsPlaceTicksWithinARow) {
  // 100,000 lines: bins of 16 lines, so a tick may fall one row early
  // where a bin spans two rows; marks are placed line by line.
  const std::vector<OverviewRow> rows =
      OverviewOf(WriteLog(100'000, {0, 25'010, 50'000, 99'999}, 10'000, 75'000), 200, 30'000, 30'999);
  EXPECT_EQ(Ticks(rows, &OverviewRow::matches), (std::vector<int>{0, 50, 100, 199}));
  EXPECT_EQ(Ticks(rows, &OverviewRow::errors), (std::vector<int>{20}));
  const std::vector<int> warnings = Ticks(rows, &OverviewRow::warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NEAR(warnings[0], 150, 1);
  EXPECT_EQ(Ticks(rows, &OverviewRow::marks), (std::vector<int>{60, 61}));
  EXPECT_EQ(rows[60].marks + rows[61].marks, 1000u);
}

TEST(OverviewTest, ALogShorterThanTheStripTakesItsWholeLength) {
  LineBins matches(20);
  matches.Add(0);
  matches.Add(19);
  LineMarks marks;
  marks.Mark(10, 10);
  const std::vector<OverviewRow> rows = DrawOverview(20, 100, nullptr, nullptr, &marks, &matches);
  EXPECT_EQ(Ticks(rows, &OverviewRow::matches), (std::vector<int>{0, 1, 2, 3, 4, 95, 96, 97, 98, 99}));
  EXPECT_EQ(Ticks(rows, &OverviewRow::marks), (std::vector<int>{50, 51, 52, 53, 54}));
  EXPECT_EQ(OverviewLineAt(52, 20, 100), 10);
  EXPECT_EQ((OverviewRowsOf(10, 20, 100)), (std::pair<int, int>{50, 54}));
}

TEST(OverviewTest, BinsFillingMeanwhileAreDrawnAsTheyAre) {
  LineBins errors(1000);
  EXPECT_TRUE(Ticks(DrawOverview(1000, 10, &errors, nullptr, nullptr, nullptr), &OverviewRow::errors).empty());
  errors.Add(999);
  EXPECT_EQ(Ticks(DrawOverview(1000, 10, &errors, nullptr, nullptr, nullptr), &OverviewRow::errors),
            (std::vector<int>{9}));
  EXPECT_TRUE(DrawOverview(0, 10, &errors, nullptr, nullptr, nullptr)[0] == OverviewRow{});
  EXPECT_EQ(OverviewLineAt(3, 0, 10), -1);
}

}  // namespace
}  // namespace marvetta
