/*
 * Checks that reading rows by number through a line index gives the same text as splitting the
 * whole file at its line feeds. A MemoryFile supplies the bytes, IndexOf counts them into a
 * LineIndex, and ReadRows, VisitRows or LineOffset then work from that index and a reader over the
 * same file. The table cases state their rows outright, while the random tests compare with
 * ReferenceRows narrowed by Slice. The last tests change, break or remove the file after counting,
 * so their order of index, change, read matters.
 */
#include "core/browse/rangereader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "browse_source.h"
#include "core/browse/logfile.h"
#include "core/browse/rowtext.h"

namespace marvetta {
namespace {

using testing::MemoryFile;

// The rows of a file the obvious way: split everything at LF.
std::vector<std::u16string> ReferenceRows(const std::string& bytes,
                                          LongLines long_lines = LongLines::kCut) {
  std::vector<std::u16string> rows;
  // The loop pushes a row before it looks for the end, so without this an empty file would get one
  // empty row instead of none.
  if (bytes.empty()) return rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = bytes.find('\n', start);
    // Without a further LF the line runs to the end of the bytes. For "a\nb\n" the last search
    // starts at 4, the size itself, and yields the empty row after the final line feed.
    std::string line =
        bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // A CR goes only when an LF follows it, and only one does: "a\r\r\n" gives "a\r", and "a\r" at
    // the end of the file stays whole.
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    // Length is judged after the CR is gone, so a line of exactly kMaxRowBytes bytes before its CR
    // LF is not marked as cut.
    rows.push_back(long_lines == LongLines::kCut ? RowText(line, line.size() > kMaxRowBytes)
                                                 : LineText(line, false));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return rows;
}

// Narrows the inclusive range first..last to the rows there are, as ReadRows is expected to do.
// With 3 rows, -4..0 gives row 0 and 1..100 gives rows 1 and 2.
std::vector<std::u16string> Slice(const std::vector<std::u16string>& rows, std::int64_t first,
                                  std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(rows.size()) - 1);
  // Covers reversed ranges, ranges past the end and an empty list, where last becomes -1. Without
  // it, 5..9 of 2 rows would form iterators beyond the vector.
  if (first > last) return {};
  return {rows.begin() + first, rows.begin() + last + 1};
}

// The size is taken at the time of the call, so a test that changes file.bytes afterwards holds an
// index of the old contents.
LineIndex IndexOf(const MemoryFile& file, IndexOptions options = {}) {
  return BuildLineIndex(file.Reader(), file.bytes.size(), options);
}

// first and last are inclusive and may lie outside the file or be reversed; rows is what must come
// back once the range is clamped.
struct RangeCase {
  const char* name;
  std::string bytes;
  std::int64_t first, last;
  std::vector<std::u16string> rows;
};

class RangeReaderCaseTest : public ::testing::TestWithParam<RangeCase> {};

// The spacing of checkpoints decides where reading starts, never what is read, so each case must
// give the same rows with a dense and a sparse index.
TEST_P(RangeReaderCaseTest, ReadsTheFilesLinesAsRows) {
  const RangeCase& c = GetParam();
  const MemoryFile file{c.bytes};
  for (std::int64_t every : {1, 2, 2048}) {
    IndexOptions options;
    options.lines_per_checkpoint = every;
    EXPECT_EQ(ReadRows(file.Reader(), IndexOf(file, options), c.first, c.last), c.rows)
        << "a checkpoint every " << every << " lines";
  }
}

using Rows = std::vector<std::u16string>;
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeReaderCaseTest,
    ::testing::Values(
        RangeCase{"crlf_shows_no_cr", "a\r\nb\r\n", 0, 9, Rows{u"a", u"b", u""}},
        RangeCase{"a_lone_cr_does_not_split", "a\rb\nc", 0, 9, Rows{u"a\rb", u"c"}},
        RangeCase{"a_cr_before_the_end_of_the_file_stays", "a\r", 0, 0, Rows{u"a\r"}},
        RangeCase{"lf_cr_is_a_break_then_a_cr", "a\n\rb\n", 0, 9, Rows{u"a", u"\rb", u""}},
        RangeCase{"a_range_starting_with_empty_lines_keeps_them", "a\n\n\nb\nc\n", 1, 3,
                  Rows{u"", u"", u"b"}},
        RangeCase{"a_leading_line_feed_is_an_empty_first_row", "\nabc", 0, 9, Rows{u"", u"abc"}},
        RangeCase{"a_nul_stays_in_its_row", std::string("a\0b\nc\nd", 7), 0, 9,
                  Rows{u"a\u2400b", u"c", u"d"}},
        RangeCase{"utf8_is_decoded", "caf\xC3\xA9\n\xE6\x9D\xB1", 0, 1, Rows{u"café", u"東"}},
        RangeCase{"no_final_line_feed", "a\nb", 1, 1, Rows{u"b"}},
        RangeCase{"the_empty_row_after_a_final_line_feed", "a\nb\n", 2, 2, Rows{u""}},
        RangeCase{"a_range_past_the_end_stops_at_the_last_row", "a\nb", 1, 100, Rows{u"b"}},
        RangeCase{"a_range_wholly_past_the_end_is_empty", "a\nb", 5, 9, Rows{}},
        RangeCase{"a_reversed_range_is_empty", "a\nb\nc", 2, 1, Rows{}},
        RangeCase{"a_negative_start_begins_at_row_0", "a\nb\nc", -4, 0, Rows{u"a"}},
        RangeCase{"an_empty_file_has_no_rows", "", 0, 9, Rows{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeReaderTest, MatchesTheReferenceOnRandomFiles) {
  // The fixed seed draws the same files on each run, so a failing round can be repeated.
  std::mt19937 random(3);
  // The line feed is listed twice to make breaks frequent. No piece begins with a byte that could
  // complete the lone 0xC3, so it puts ill-formed UTF-8 into the rows.
  const std::vector<std::string> pieces = {
      "a",        "b",    "\n",           "\n", "\r", "\r\n", std::string(1, '\0'),
      "\xC3\xA9", "\xC3", "\xE6\x9D\xB1", " "};
  for (int round = 0; round < 400; ++round) {
    std::string bytes;
    // The count may be 0, which makes an empty file: no reference rows, and an index that must
    // count 0 lines.
    for (int i = static_cast<int>(random() % 400); i > 0; --i)
      bytes += pieces[random() % pieces.size()];
    const MemoryFile file{bytes};
    // Small reads and checkpoints put read-buffer, chunk and checkpoint edges
    // everywhere, also between a CR and its LF and inside a character.
    IndexOptions options;
    // Each option is 1 plus a remainder, so no spacing, buffer size or thread count is ever 0.
    options.lines_per_checkpoint = 1 + random() % 8;
    options.bytes_per_checkpoint = 1 + random() % 64;
    options.read_size = 1 + random() % 50;
    options.chunk_size = 1 + random() % 200;
    options.threads = 1 + random() % 3;
    const LineIndex index = IndexOf(file, options);
    const std::vector<std::u16string> reference = ReferenceRows(bytes);
    ASSERT_EQ(index.line_count(), static_cast<std::int64_t>(reference.size()));
    for (int range = 0; range < 10; ++range) {
      // first falls between -1 and size + 1, and last between first - 1 and first + 10, so ranges
      // that start before row 0, lie past the end or are reversed by one can all come up.
      const std::int64_t first = static_cast<std::int64_t>(random() % (reference.size() + 3)) - 1;
      const std::int64_t last = first + static_cast<std::int64_t>(random() % 12) - 1;
      const std::size_t read_size = 1 + random() % 40;
      ASSERT_EQ(ReadRows(file.Reader(), index, first, last, read_size),
                Slice(reference, first, last))
          << "round " << round << " rows " << first << ".." << last;
    }
  }
}

// Cut as the list shows them, or whole as Copy takes them.
TEST(RangeReaderTest, LongLinesAreCutOrWholeAndTheNextRowsFollow) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    for (int line = 0; line < 6; ++line) {
      // Lengths around the limit, CRs at the cut and at the end.
      std::size_t length = kMaxRowBytes - 2 + random() % 5;
      if (random() % 3 == 0) length = random() % 10;
      // Replaces even a short length chosen above. A line this long continues for two more limits
      // after its cut, and the reader has to get past that to find the next row.
      if (random() % 4 == 0) length = 3 * kMaxRowBytes;
      std::string text(length, static_cast<char>('a' + line));
      // The CR belongs to the line break, not to the limit: kMaxRowBytes letters and a CR make a
      // row that is not cut, while one letter more makes one that is.
      if (random() % 2) text += '\r';
      bytes += text + "\n";
    }
    const MemoryFile file{bytes};
    IndexOptions options;
    // Ranges from one byte to four times the row limit, so a long line may or may not have a
    // checkpoint close behind it.
    options.bytes_per_checkpoint = 1 + random() % (4 * kMaxRowBytes);
    options.read_size = 1000 + random() % 70000;
    const LineIndex index = IndexOf(file, options);
    // One index serves both modes, since cutting concerns reading and not counting.
    for (const LongLines long_lines : {LongLines::kCut, LongLines::kWhole}) {
      const auto reference = ReferenceRows(bytes, long_lines);
      // Six ended lines make seven rows, 0 to 6, the last one empty. last can reach 12, which
      // Slice brings back to 6.
      for (std::int64_t first = 0; first < 7; ++first) {
        const std::int64_t last = first + static_cast<std::int64_t>(random() % 7);
        ASSERT_EQ(ReadRows(file.Reader(), index, first, last, 1 + random() % 70000, long_lines),
                  Slice(reference, first, last))
            << "round " << round << " rows " << first << ".." << last << " whole "
            << (long_lines == LongLines::kWhole);
      }
    }
  }
}

TEST(RangeReaderTest, AGiantLineCostsOnlyItsFirstBytes) {
  // The middle line is 24 MiB, three times what the read at the end of this test may take.
  MemoryFile file{"first\n" + std::string(24u << 20, 'x') + "\nafter\n"};
  // Counting has to go through the whole file, so the byte counter is set back to 0 before the
  // read being measured.
  const LineIndex index = IndexOf(file);
  *file.bytes_read = 0;
  const auto rows = ReadRows(file.Reader(), index, 0, 3);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], u"first");
  EXPECT_EQ(rows[1], std::u16string(kMaxRowBytes, u'x') + std::u16string(kRowCutMark));
  EXPECT_EQ(rows[2], u"after");
  EXPECT_EQ(rows[3], u"");
  // The reader jumps from the cut to the checkpoint after the line.
  EXPECT_LT(file.bytes_read->load(), 8u << 20);
}

TEST(RangeReaderTest, RowsFarIntoTheFileAreReadFromANearbyCheckpoint) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "row " + std::to_string(i) + "\n";
  MemoryFile file{bytes};
  const LineIndex index = IndexOf(file);
  *file.bytes_read = 0;
  const auto rows = ReadRows(file.Reader(), index, 99000, 99001);
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"row 99000", u"row 99001"}));
  // The file has 988,890 bytes and row 99000 starts 10,000 bytes before its end, so reading from
  // the front would go far beyond this limit.
  EXPECT_LT(file.bytes_read->load(), 64u << 10);
}

TEST(RangeReaderTest, VisitingRowsHandsThemOverInOrder) {
  const MemoryFile file{"a\nb\nc\nd"};
  std::vector<std::u16string> seen;
  // The callback receives a modifiable reference and copies the text, so the test does not depend
  // on what becomes of the string after each call.
  VisitRows(file.Reader(), IndexOf(file), 1, 2,
            [&](std::u16string& text) { seen.push_back(text); });
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"b", u"c"}));
}

TEST(RangeReaderTest, LineOffsetIsWhereEachLineBegins) {
  // Every line's offset, with checkpoints every 2 lines and between them.
  const MemoryFile file{"a\n\nccc\r\nd\n"};
  IndexOptions options;
  options.lines_per_checkpoint = 2;
  const LineIndex index = IndexOf(file, options);
  // "ccc\r\n" takes five bytes from 3, so the next line starts at 8: a CR hidden from the rows
  // still counts in offsets. 10 is the empty last line, which starts at the file's size.
  const std::uint64_t starts[] = {0, 2, 3, 8, 10};
  for (std::int64_t line = 0; line < 5; ++line)
    EXPECT_EQ(LineOffset(file.Reader(), index, line), starts[line]) << "line " << line;
  // A line number outside the file gives no offset; it is not clamped as a range of ReadRows is.
  EXPECT_FALSE(LineOffset(file.Reader(), index, 5));
  EXPECT_FALSE(LineOffset(file.Reader(), index, -1));
}

// In UTF-16 a line starts after a line feed unit only: U+4E0A holds a
// 0x0A byte in both orders, U+0A00 and U+0D0A in one each.
TEST(RangeReaderTest, LineOffsetCountsUtf16LineFeedsNotTheirBytes) {
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::u16string text = u"\uFEFF\u4E0A\n\u0A00\u0D0A\r\n\n\u4E0A end";
    std::string bytes;
    for (char16_t c : text) {
      // Shifting splits the unit by value, so the bytes do not depend on the byte order of the
      // machine running the test.
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += big_endian ? high : low;
      bytes += big_endian ? low : high;
    }
    const MemoryFile file{bytes};
    for (const std::int64_t spacing : {1, 2, 1000}) {
      IndexOptions options;
      options.encoding = big_endian ? LineEncoding::kUtf16BE : LineEncoding::kUtf16LE;
      options.lines_per_checkpoint = spacing;
      const LineIndex index = IndexOf(file, options);
      ASSERT_EQ(index.line_count(), 4);
      // The mark fills bytes 0 and 1. One unit and its LF lead to 6, two units with CR and LF to
      // 14, and the LF of the empty line to 16.
      const std::uint64_t starts[] = {2, 6, 14, 16};
      for (std::int64_t line = 0; line < 4; ++line)
        EXPECT_EQ(LineOffset(file.Reader(), index, line), starts[line]) << "line " << line;
      EXPECT_FALSE(LineOffset(file.Reader(), index, 4));
    }
  }
}

TEST(RangeReaderTest, LineOffsetReadsFromANearbyCheckpoint) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "row " + std::to_string(i) + "\n";
  MemoryFile file{bytes};
  const LineIndex index = IndexOf(file);
  *file.bytes_read = 0;
  // That text occurs once in the file, so find gives the line's own offset, 978,890.
  EXPECT_EQ(LineOffset(file.Reader(), index, 99000), bytes.find("row 99000\n"));
  EXPECT_LT(file.bytes_read->load(), 128u << 10);
}

// ---- a file that changed after it was counted ----

TEST(RangeReaderTest, AFileThatShrankGivesTheRowsItStillHas) {
  MemoryFile file{"a\nb\nc\nd\ne\n"};
  IndexOptions options;
  options.lines_per_checkpoint = 2;
  const LineIndex index = IndexOf(file, options);
  file.end_at = 5;  // "a\nb\nc"
  EXPECT_EQ(ReadRows(file.Reader(), index, 0, 5), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_TRUE(ReadRows(file.Reader(), index, 4, 5).empty());
}

TEST(RangeReaderTest, AFileThatGrewShowsNoRowsPastTheCount) {
  MemoryFile file{"a\nb"};
  const LineIndex index = IndexOf(file);
  // The added bytes first lengthen row 1 to "bc". The row "d" is in the file as well, but the
  // index counts two rows and reading keeps to that.
  file.bytes += "c\nd\n";
  EXPECT_EQ(ReadRows(file.Reader(), index, 0, 9), (std::vector<std::u16string>{u"a", u"bc"}));
}

TEST(RangeReaderTest, ARewriteThatMovedACheckpointsLineFeedIsRefused) {
  MemoryFile file{"aa\nbb\ncc\ndd\n"};
  IndexOptions options;
  options.lines_per_checkpoint = 2;
  const LineIndex index = IndexOf(file, options);  // checkpoints at lines 2 and 4
  file.bytes = "aa\nb\nccc\ndd\n";                 // the LF before line 2 moved
  EXPECT_THROW(ReadRows(file.Reader(), index, 3, 3), IndexOutdated);
  // Rows read from the file's start have their numbers by counting.
  EXPECT_EQ(ReadRows(file.Reader(), index, 0, 1), (std::vector<std::u16string>{u"aa", u"b"}));
}

TEST(RangeReaderTest, AFailedReadThrows) {
  MemoryFile file{"a\nb\nc\n"};
  const LineIndex index = IndexOf(file);
  file.fail_at = 3;
  // With reads of two bytes the file takes several. An error in one must reach the caller, as
  // passing it off as the end of the file would silently shorten the result.
  EXPECT_THROW(ReadRows(file.Reader(), index, 0, 2, 2), std::runtime_error);
}

TEST(RangeReaderTest, AFileThatIsGoneCannotBeOpened) {
  // The process id keeps test programs that run at the same time from sharing the file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("marvetta_browse_gone_" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before it is counted.
  std::ofstream(path, std::ios::binary) << "a\nb\n";
  const LineIndex index = [&] {
    platform::ReadOnlyFile file = OpenLogFile(path.string());
    return BuildLineIndex(file);
  }();  // closed before the removal: an open file cannot be removed on Windows
  EXPECT_EQ(ReadRows(path.string(), index, 0, 9), (std::vector<std::u16string>{u"a", u"b", u""}));
  std::filesystem::remove(path);
  try {
    // The index is still valid in memory, but this overload takes a path and has to open the file
    // again, which now fails.
    ReadRows(path.string(), index, 0, 9);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + path.string() + "\". " + platform::ErrorDescription(2));
  }
}

}  // namespace
}  // namespace marvetta
