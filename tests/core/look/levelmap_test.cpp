/*
 * Checks that counting levels over a whole log gives the same result as asking LevelOf about each
 * line in turn. MixedLines and Joined make the log, a MemoryFile serves its bytes, and ExpectSame
 * compares the resulting LevelMap with one filled line by line. Two routes are tested: ScanLevels,
 * which needs a finished LineIndex, and BuildLineIndexWithLevels, which makes the index and the
 * map in one pass. Thread counts, chunk sizes and read sizes vary because none of them may change
 * the result. Failed reads, an early stop and the widening of bins are tested separately.
 */
#include "core/look/levelmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/browse/browse_source.h"
#include "core/source/archives.h"
#include "core/text/utf.h"

namespace marvetta {
namespace {

using testing::MemoryFile;

// Lines of many levels and lengths: short ones, ones longer than the
// scan's prefix, and ones longer than a read.
std::vector<std::string> MixedLines(int count) {
  // The heads are used in turn, and the empty one gives blank lines. Each level word is followed
  // by other characters, so the padding added below cannot join it and change the level.
  const char* const kHeads[] = {"2024 ERROR disk", "2024 WARN slow", "2024 INFO ok",
                                "{\"level\":\"fatal\"}", "nothing here", "", "[D] x",
                                "TRACE y"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line = kHeads[i % 8];
    if (i % 13 == 0) line += std::string(300, 'x');
    if (i % 97 == 0) line += std::string(5000, 'y');
    lines.push_back(line);
  }
  return lines;
}

// With final_break the text ends in a line feed, which the index counts as opening one more, empty
// line. No lines give an empty text either way.
std::string Joined(const std::vector<std::string>& lines, bool final_break) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || final_break) text += '\n';
  }
  return text;
}

// What the map must hold for `lines` from `first` on, line by line.
void FillExpected(const std::vector<std::string>& lines, std::int64_t first, LevelMap& map) {
  // The braces zero the counts, which are only ever incremented. The map is given the lines one at
  // a time by Add and the totals per level once by AddTally.
  std::array<std::uint64_t, kLevelCount> tally{};
  for (std::size_t i = static_cast<std::size_t>(first); i < lines.size(); ++i) {
    const Level level = LevelOf(std::string_view(lines[i]));
    map.Add(static_cast<std::int64_t>(i), level);
    ++tally[static_cast<std::size_t>(level)];
  }
  map.AddTally(tally);
}

// The expected map is made for the same number of lines, so that its bins should have the same
// width as those of the scanned map.
void ExpectSame(const LevelMap& got, const std::vector<std::string>& lines, std::int64_t first) {
  LevelMap expected(static_cast<std::int64_t>(lines.size()));
  FillExpected(lines, first, expected);
  for (int i = 0; i < kLevelCount; ++i)
    EXPECT_EQ(got.lines(static_cast<Level>(i)), expected.lines(static_cast<Level>(i)))
        << LevelName(static_cast<Level>(i));
  EXPECT_EQ(got.lines_scanned(), expected.lines_scanned());
  // Bins of different widths hold different lines, so comparing them one by one would mean
  // nothing. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(got.errors().lines_per_bin(), expected.errors().lines_per_bin());
  // Goes through every bin, including those past the last line, so a count put there by mistake is
  // noticed too.
  for (std::size_t b = 0; b < LineBins::kMostBins; ++b) {
    ASSERT_EQ(got.errors().at(b), expected.errors().at(b)) << "bin " << b;
    ASSERT_EQ(got.warnings().at(b), expected.warnings().at(b)) << "bin " << b;
  }
}

struct ScanCase {
  const char* name;
  int lines;
  bool final_break;
  std::int64_t first_line;
  LevelScanOptions options;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class LevelScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(LevelScan, CountsEveryLineAsLevelOfSees) {
  const ScanCase& c = GetParam();
  const std::vector<std::string> lines = MixedLines(c.lines);
  MemoryFile file{Joined(lines, c.final_break)};
  IndexOptions index_options;
  index_options.lines_per_checkpoint = 16;
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size(), index_options);
  ASSERT_EQ(index.line_count(), c.lines + (c.final_break ? 1 : 0));
  LevelMap map(index.line_count());
  ScanLevels(file.Reader(), index, map, c.first_line, c.options);
  std::vector<std::string> all = lines;
  // The index counts the empty line after the last break, so the expected lines must include it or
  // the totals would differ by one.
  if (c.final_break) all.emplace_back();
  ExpectSame(map, all, c.first_line);
}

LevelScanOptions Options(unsigned threads, std::uint64_t chunk_bytes, std::size_t read_size) {
  LevelScanOptions options;
  options.threads = threads;
  options.chunk_bytes = chunk_bytes;
  options.read_size = read_size;
  return options;
}

// 8 MiB holds any of these logs in a single chunk. Chunks of 4096 bytes and reads of 512 or 700
// are shorter than the longest line, so one line can need several of them.
const ScanCase kScanCases[] = {
    {"one_chunk_one_thread", 3000, true, 0, Options(1, 8u << 20, 1u << 20)},
    {"many_chunks_on_threads", 3000, true, 0, Options(4, 4096, 1u << 20)},
    {"reads_shorter_than_long_lines", 3000, false, 0, Options(3, 10000, 700)},
    {"from_a_line_within_a_chunk", 3000, false, 1234, Options(2, 9000, 4096)},
    {"a_last_line_without_a_break", 9, false, 0, Options(1, 8u << 20, 512)},
    {"a_single_empty_line_after_a_break", 1, true, 0, Options(1, 8u << 20, 512)},
};

INSTANTIATE_TEST_SUITE_P(Look, LevelScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes a byte order mark and then each unit as two bytes, split by shifting so that the host's
// own byte order does not matter. A line feed becomes 0a 00 in little endian and 00 0a in big
// endian.
std::string Utf16(const std::string& utf8, bool big_endian) {
  std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

TEST(LevelScanTest, Utf16LogsAreScannedInTheirUnits) {
  const std::vector<std::string> lines = MixedLines(700);
  for (bool big_endian : {false, true}) {
    MemoryFile file{Utf16(Joined(lines, false), big_endian) + "x"};  // an odd last byte
    IndexOptions index_options;
    index_options.lines_per_checkpoint = 8;
    const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size(), index_options);
    // The odd byte must not add a line. If the count were wrong, the comparison of levels below
    // would be of no use.
    ASSERT_EQ(index.line_count(), 700);
    LevelMap map(index.line_count());
    ScanLevels(file.Reader(), index, map, 0, Options(3, 2000, 1000));
    ExpectSame(map, lines, 0);
  }
}

// ---- the level pass riding the count ----

struct RideCase {
  const char* name;
  int lines;
  bool final_break;
  IndexOptions options;
};

void PrintTo(const RideCase& c, std::ostream* os) { *os << c.name; }

class LevelsBesideCount : public ::testing::TestWithParam<RideCase> {};

TEST_P(LevelsBesideCount, CountLikeTheCountAndEveryLineAsLevelOfSees) {
  const RideCase& c = GetParam();
  const std::vector<std::string> lines = MixedLines(c.lines);
  MemoryFile file{Joined(lines, c.final_break)};
  // The map starts without a size, since the number of lines is known only when the pass ends.
  // ExpectSame then checks that its bins came out as wide as those of a map sized in advance.
  LevelMap map;
  const LineIndex index =
      BuildLineIndexWithLevels(file.Reader(), file.bytes.size(), map, c.options);
  // A plain count with the same options is the reference: finding levels on the way must change
  // neither the line count nor the checkpoints.
  const LineIndex counted = BuildLineIndex(file.Reader(), file.bytes.size(), c.options);
  EXPECT_EQ(index.line_count(), counted.line_count());
  EXPECT_EQ(index.checkpoints(), counted.checkpoints());
  std::vector<std::string> all = lines;
  if (c.final_break) all.emplace_back();
  ExpectSame(map, all, 0);
}

IndexOptions Riding(unsigned threads, std::uint64_t chunk_size, std::size_t read_size) {
  IndexOptions options;
  options.threads = threads;
  options.chunk_size = chunk_size;
  options.read_size = read_size;
  options.lines_per_checkpoint = 16;
  return options;
}

// With chunks and reads of one byte a level word arrives letter by letter, so what was seen of a
// line must carry over from one to the next. An empty log has no lines at all, while a break at
// the end leaves an empty last line that counts as kNone.
const RideCase kRideCases[] = {
    {"on_every_core", 3000, true, {}},
    {"one_chunk", 3000, false, Riding(1, 32u << 20, 1u << 20)},
    // Chunks and reads that cut lines anywhere: in their first bytes,
    // within the level's prefix and past it, and chunks with no line feed.
    {"chunks_cutting_lines", 3000, true, Riding(4, 1000, 1u << 20)},
    {"chunks_within_long_lines", 3000, false, Riding(3, 300, 97)},
    {"reads_of_a_few_bytes", 700, true, Riding(2, 5000, 7)},
    {"one_line_without_a_break", 1, false, Riding(2, 3, 2)},
    {"a_single_empty_line_after_a_break", 1, true, Riding(1, 1, 1)},
    {"an_empty_log", 0, false, Riding(2, 16, 16)},
};

INSTANTIATE_TEST_SUITE_P(Look, LevelsBesideCount, ::testing::ValuesIn(kRideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LevelsBesideCountTest, Utf16AndCompressedLogsAreRecognisedInTheirText) {
  const std::vector<std::string> lines = MixedLines(700);
  const std::string text = Joined(lines, false);
  // The last form is two gzip members in a row, which unpack to one text. The cut falls at a third
  // of the bytes without regard to line ends.
  for (const std::string& bytes :
       {Utf16(text, false), Utf16(text, true), test::GzipMember(text),
        test::GzipMember(text.substr(0, text.size() / 3)) +
            test::GzipMember(text.substr(text.size() / 3))}) {
    MemoryFile file{bytes};
    LevelMap map;
    const LineIndex index =
        BuildLineIndexWithLevels(file.Reader(), file.bytes.size(), map, Riding(3, 2000, 500));
    ASSERT_EQ(index.line_count(), 700);
    ExpectSame(map, lines, 0);
  }
}

TEST(LevelsBesideCountTest, TheLevelsCoverTheLinesCountedBeforeAFailedRead) {
  const std::vector<std::string> lines = MixedLines(2000);
  MemoryFile file{Joined(lines, false)};
  file.fail_at = file.bytes.size() / 2;
  LevelMap map;
  const LineIndex index =
      BuildLineIndexWithLevels(file.Reader(), file.bytes.size(), map, Riding(1, 1u << 20, 4096));
  EXPECT_GT(index.line_count(), 0);
  EXPECT_LT(index.line_count(), 2000);
  // Where the count stops depends on the reads, so only a range is checked above. The map must
  // still agree exactly with the index, or it would describe lines the index does not have.
  EXPECT_EQ(map.lines_scanned(), static_cast<std::uint64_t>(index.line_count()));
}

TEST(LevelScanTest, AFailedReadLeavesTheLinesAfterItUncounted) {
  const std::vector<std::string> lines = MixedLines(2000);
  MemoryFile file{Joined(lines, false)};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  // Set only after the index is built, so that the index knows all 2000 lines and just the scan
  // meets the failure.
  file.fail_at = file.bytes.size() / 2;
  LevelMap map(index.line_count());
  ScanLevels(file.Reader(), index, map, 0, Options(1, 8u << 20, 4096));
  EXPECT_GT(map.lines_scanned(), 0u);
  EXPECT_LT(map.lines_scanned(), 1000u);
}

TEST(LevelScanTest, AStopEndsThePassEarly) {
  const std::vector<std::string> lines = MixedLines(2000);
  MemoryFile file{Joined(lines, false)};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  std::stop_source stop;
  // The stop is requested before the scan begins, so the result is exactly zero and does not
  // depend on timing.
  stop.request_stop();
  LevelMap map(index.line_count());
  ScanLevels(file.Reader(), index, map, 0, {}, stop.get_token());
  EXPECT_EQ(map.lines_scanned(), 0u);
}

TEST(LineBinsTest, BinsWidenAsTheLogGrowsAndKeepTheirCounts) {
  LineBins bins(LineBins::kMostBins);
  EXPECT_EQ(bins.lines_per_bin(), 1);
  bins.Add(0);
  bins.Add(1);
  bins.Add(5);
  bins.Add(8191, 3);
  bins.Cover(LineBins::kMostBins * 3);
  EXPECT_EQ(bins.lines_per_bin(), 4);
  EXPECT_EQ(bins.at(0), 2u);
  EXPECT_EQ(bins.at(1), 1u);
  EXPECT_EQ(bins.at(2047), 3u);
  EXPECT_EQ(bins.at(2048), 0u);
  // The last line covered, 24575, falls in bin 24575 / 4 = 6143, so lines added after the widening
  // use the new width.
  bins.Add(LineBins::kMostBins * 3 - 1);
  EXPECT_EQ(bins.at(6143), 1u);
}

}  // namespace
}  // namespace marvetta
