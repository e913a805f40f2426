// A search run beside its caller: lines handed on in pieces, in file order,
// equal to the search run to its end; counting without keeping; stopping
// with the file's first matching lines; progress.
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "core/search/fastsearch.h"
#include "core/search/search.h"
#include "core/work/progress.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// Numbered lines, every third holding "hit", so that any line found out of
// order or twice shows.
std::string NumberedLog(int count, std::string_view extra = {}) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "line " + std::to_string(i) + (i % 3 == 0 ? " hit" : " miss");
    if (i == count / 2) bytes += extra;
    bytes += i % 7 == 0 ? "\r\n" : "\n";
  }
  return bytes;
}

// ASCII text as UTF-16 LE bytes.
std::string Utf16Le(const std::string& ascii) {
  return testing_support::Utf16LeBytes(std::u16string(ascii.begin(), ascii.end()));
}

// Each line led by the number of the file line it was found on.
std::vector<std::string> Lines(const ResultStore& store) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < store.size(); ++i)
    lines.push_back(std::to_string(store.file_line(i)) + ":" + std::string(store.line(i)));
  return lines;
}

// Collects what a search hands on, as the window does.
struct Collector {
  std::vector<std::string> lines;
  int pieces = 0;
  int restarts = 0;

  SearchControl Control() {
    SearchControl control;
    control.deliver = [this](ResultStore&& piece) {
      ++pieces;
      for (std::string& line : Lines(piece)) lines.push_back(std::move(line));
    };
    control.restart = [this] {
      ++restarts;
      lines.clear();
    };
    return control;
  }
};

// Small parts and reads, so that a file of a few hundred KiB makes many
// pieces, finished by three threads in any order.
const FastSearchOptions kManyParts{.read_size = 4096, .part_size = 8192, .threads = 3};

struct PathCase {
  const char* name;
  std::string bytes;
  Encoding encoding;
  bool in_parts;  // the fast path's parts, each handed on when done
};

class HandedOnTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(HandedOnTest, PiecesFollowFileOrderAndEqualTheWholeSearch) {
  const PathCase& c = GetParam();
  ScratchFile file(c.bytes);
  for (const std::u16string text : {u"hit", u""}) {
    const SearchOutcome whole = SearchLinesReference(file.path(), text, true, c.encoding);
    ASSERT_GT(whole.lines.size(), 100u);
    Collector collector;
    const SearchControl control = collector.Control();
    const SearchOutcome handed =
        SearchLinesFast(file.path(), text, true, c.encoding, kManyParts, control);
    EXPECT_EQ(collector.lines, Lines(whole.lines));
    EXPECT_TRUE(handed.lines.empty());
    EXPECT_EQ(handed.found, whole.lines.size());
    EXPECT_EQ(handed.read_failed, whole.read_failed);
    EXPECT_FALSE(handed.stopped);
    if (c.in_parts) {
      EXPECT_GT(collector.pieces, 1);
    }
  }
}

// Written as text, the lines are the whole search's, each in UTF-8 and
// followed by LF, in file order, however the parts finish.
TEST_P(HandedOnTest, WrittenTextIsTheWholeSearchInUtf8) {
  const PathCase& c = GetParam();
  ScratchFile file(c.bytes);
  for (const std::u16string text : {u"hit", u""}) {
    const SearchOutcome whole = SearchLinesReference(file.path(), text, true, c.encoding);
    std::string want;
    for (std::size_t i = 0; i < whole.lines.size(); ++i) {
      AppendUtf8Line(whole.lines.line(i), want);
      want += '\n';
    }
    std::string written;
    int pieces = 0;
    SearchControl control;
    control.write = [&](std::string_view piece) {
      written += piece;
      ++pieces;
    };
    control.restart = [&] { written.clear(); };
    const SearchOutcome outcome =
        SearchLinesFast(file.path(), text, true, c.encoding, kManyParts, control);
    EXPECT_EQ(written, want);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.found, whole.lines.size());
    EXPECT_EQ(outcome.read_failed, whole.read_failed);
    if (c.in_parts) {
      EXPECT_GT(pieces, 1);
    }
  }
}

std::string IllFormedInTheMiddle() { return NumberedLog(30000, "\xE9"); }

// Every fifth line holds a lone surrogate, or a pair.
std::string Utf16LeWithSurrogates() {
  const std::string log = NumberedLog(30000);
  std::u16string units(log.begin(), log.end());
  for (std::size_t at = 0, n = 0; (at = units.find(u'\n', at)) != std::u16string::npos; ++at)
    if (++n % 5 == 0) units.insert(at, n % 10 ? u"\xD800" : u"\xD83D\xDE00");
  return testing_support::Utf16LeBytes(units);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HandedOnTest,
    ::testing::Values(
        PathCase{"FastParts", NumberedLog(30000), Encoding::Default, true},
        PathCase{"FastPartsUtf16", Utf16Le(NumberedLog(30000)), Encoding::Utf16LE, true},
        PathCase{"FastPartsUtf16Surrogates", Utf16LeWithSurrogates(), Encoding::Utf16LE, true},
        PathCase{"FastPartsIllFormed", IllFormedInTheMiddle(), Encoding::Default, true},
        // UTF-7 goes to the reference search.
        PathCase{"Reference", NumberedLog(30000), Encoding::Utf7, false},
        // The parts find the ill-formed byte after earlier parts
        // were handed on; the replay starts again.
        PathCase{"Utf8Replay", IllFormedInTheMiddle(), Encoding::Utf8, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandedOnTest, ARestartIsToldOnlyWhenLinesWereHandedOn) {
  ScratchFile file(IllFormedInTheMiddle());
  Collector collector;
  // One thread takes the parts in file order: those before the bad byte
  // are handed on before it is met.
  const FastSearchOptions in_order{.read_size = 4096, .part_size = 8192, .threads = 1};
  SearchLinesFast(file.path(), u"hit", true, Encoding::Utf8, in_order, collector.Control());
  EXPECT_EQ(collector.restarts, 1);

  ScratchFile bad_start("\xE9 hit\n" + NumberedLog(100));
  Collector early;
  const FastSearchOptions one_part{.threads = 1};
  SearchLinesFast(bad_start.path(), u"hit", true, Encoding::Utf8, one_part, early.Control());
  EXPECT_EQ(early.restarts, 0);
}

TEST(CountOnlyTest, CountsWhatTheSearchFindsAndKeepsNothing) {
  ScratchFile file(NumberedLog(30000));
  for (Encoding encoding : {Encoding::Default, Encoding::Utf8, Encoding::Utf7}) {
    for (const std::u16string text : {u"hit", u"", u"HIT", u"line 1"}) {
      const SearchOutcome whole = SearchLinesReference(file.path(), text, false, encoding);
      Collector collector;
      SearchControl control = collector.Control();
      control.count_only = true;
      const SearchOutcome counted =
          SearchLinesFast(file.path(), text, false, encoding, kManyParts, control);
      EXPECT_EQ(counted.found, whole.lines.size());
      EXPECT_TRUE(counted.lines.empty());
      EXPECT_EQ(collector.pieces, 0);
    }
  }
}

TEST(StopTest, AStopKeepsTheFirstMatchingLinesOfTheFile) {
  for (Encoding encoding : {Encoding::Default, Encoding::Utf16LE}) {
    const std::string log = NumberedLog(60000);
    ScratchFile file(encoding == Encoding::Default ? log : Utf16Le(log));
    const std::vector<std::string> whole =
        Lines(SearchLinesReference(file.path(), u"hit", true, encoding).lines);
    std::stop_source stop;
    Collector collector;
    SearchControl control = collector.Control();
    // The caller asks to stop as soon as the first piece arrives.
    auto collect = control.deliver;
    control.deliver = [&](ResultStore&& piece) {
      collect(std::move(piece));
      stop.request_stop();
    };
    control.stop = stop.get_token();
    const SearchOutcome outcome =
        SearchLinesFast(file.path(), u"hit", true, encoding, kManyParts, control);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.found, collector.lines.size());
    ASSERT_LT(collector.lines.size(), whole.size());
    EXPECT_EQ(collector.lines,
              std::vector<std::string>(whole.begin(), whole.begin() + collector.lines.size()));
  }
}

TEST(StopTest, AStopBeforeTheStartFindsNothing) {
  ScratchFile file(NumberedLog(1000));
  std::stop_source stop;
  stop.request_stop();
  for (Encoding encoding : {Encoding::Default, Encoding::Utf16LE, Encoding::Utf7}) {
    SearchControl control;
    control.stop = stop.get_token();
    const SearchOutcome outcome = SearchLines(file.path(), u"", true, encoding, control);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.found, 0u);
    EXPECT_TRUE(outcome.lines.empty());
  }
}

TEST(StopTest, ASearchRunToItsEndIsNotStopped) {
  ScratchFile file(NumberedLog(1000));
  std::stop_source stop;  // never used
  SearchControl control;
  control.stop = stop.get_token();
  EXPECT_FALSE(SearchLines(file.path(), u"hit", true, Encoding::Default, control).stopped);
}

TEST(ProgressMeterTest, ReportsTheBytesDoneFromEveryAdd) {
  std::vector<std::uint64_t> reported;
  ProgressMeter meter(
      [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 100u);
        reported.push_back(done);
      },
      100, std::chrono::steady_clock::duration::zero());
  meter.Add(30);
  meter.Add(30);
  meter.Add(70);  // more than announced: reported as all of it
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{30, 60, 100}));
  EXPECT_EQ(meter.done(), 130u);
}

TEST(ProgressMeterTest, ReportsNothingBeforeTheInterval) {
  int reports = 0;
  ProgressMeter meter([&](std::uint64_t, std::uint64_t) { ++reports; }, 100, std::chrono::hours(1));
  meter.Add(50);
  EXPECT_EQ(reports, 0);
}

TEST(ProgressMeterTest, PercentIsWholeAndBounded) {
  EXPECT_EQ(Percent(0, 200), 0);
  EXPECT_EQ(Percent(199, 200), 99);
  EXPECT_EQ(Percent(200, 200), 100);
  EXPECT_EQ(Percent(0, 0), 100);
  EXPECT_EQ(Percent(std::uint64_t{1} << 62, std::uint64_t{1} << 63), 50);
}

}  // namespace
}  // namespace marvetta
