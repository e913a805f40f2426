// UTF-16 files as rows: the line index counts 16-bit units, the range
// reader and the line details decode them, and every row equals the row of
// the same text in UTF-8.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "browse_source.h"
#include "core/browse/linedetails.h"
#include "core/browse/lineindex.h"
#include "core/browse/rangereader.h"
#include "core/browse/rowtext.h"
#include "core/text/utf.h"
#include "loggen.h"

namespace marvetta {
namespace {

using testing::MemoryFile;

// `text` (UTF-8) as UTF-16 bytes in the given order.
std::string Utf16Bytes(std::string_view text, bool big_endian) {
  std::string bytes;
  // A character above U+FFFF becomes two units. The byte order swaps the bytes within a unit,
  // never the two units of a pair.
  for (char16_t unit : Utf8ToUtf16(text)) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

std::string Le(std::string_view text) { return Utf16Bytes(text, false); }
const std::string kMarkLE = "\xFF\xFE";
const std::string kMarkBE = "\xFE\xFF";

LineIndex IndexOf(const MemoryFile& file, IndexOptions options = {}) {
  return BuildLineIndex(file.Reader(), file.bytes.size(), options);
}

// Reads all rows in one call. An index without lines makes the range 0..-1, which is empty and
// gives no rows.
std::vector<std::u16string> AllRows(const MemoryFile& file, const LineIndex& index,
                                    std::size_t read_size = 1 << 16) {
  return ReadRows(file.Reader(), index, 0, index.line_count() - 1, read_size);
}

// asked goes into the index options, and encoding is what the index must report. first_line_start
// is 2 where a mark is recognised and skipped, and 0 where the encoding is asked for and the
// file's first bytes belong to the text.
struct Utf16Case {
  const char* name;
  std::string bytes;
  std::optional<LineEncoding> asked;  // none: the mark decides
  LineEncoding encoding;
  std::uint64_t first_line_start;
  std::vector<std::u16string> rows;
};

class Utf16IndexTable : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16IndexTable, CountsAndReadsUnits) {
  const Utf16Case& c = GetParam();
  const MemoryFile file{c.bytes};
  IndexOptions options;
  options.encoding = c.asked;
  const LineIndex index = IndexOf(file, options);
  EXPECT_EQ(index.encoding(), c.encoding);
  EXPECT_EQ(index.checkpoints().front(), (Checkpoint{0, c.first_line_start}));
  EXPECT_EQ(index.line_count(), static_cast<std::int64_t>(c.rows.size()));
  // The byte count covers the whole file, including the mark and an odd last byte that belongs to
  // no row.
  EXPECT_EQ(index.byte_count(), c.bytes.size());
  EXPECT_EQ(AllRows(file, index), c.rows);
}

// With the other order asked for, FE FF is the unit U+FFFE and stays in the text. Read as bytes,
// FF and FE never occur in UTF-8, so each becomes U+FFFD, and the high byte of "x" shows as the
// NUL symbol. In the last case D83D before a NUL and DC00 after it stand alone and are replaced,
// while D83D DE80 form a pair, U+1F680.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16IndexTable,
    ::testing::Values(
        Utf16Case{"a_little_endian_mark_is_no_part_of_the_first_line",
                  kMarkLE + Le("one\ntwo"),
                  {},
                  LineEncoding::kUtf16LE,
                  2,
                  {u"one", u"two"}},
        Utf16Case{"a_big_endian_mark",
                  kMarkBE + Utf16Bytes("one\r\ntwo\n", true),
                  {},
                  LineEncoding::kUtf16BE,
                  2,
                  {u"one", u"two", u""}},
        Utf16Case{"a_CR_before_the_LF_is_hidden_a_lone_CR_stays",
                  kMarkLE + Le("a\r\nb\rc\r"),
                  {},
                  LineEncoding::kUtf16LE,
                  2,
                  {u"a", u"b\rc\r"}},
        // U+010A is the bytes 0A 01, U+0A0D the bytes 0D 0A: no line feeds.
        Utf16Case{"a_0A_byte_inside_another_unit_is_no_line_feed",
                  kMarkLE + Le("\xC4\x8A\xE0\xA8\x8D!"),
                  {},
                  LineEncoding::kUtf16LE,
                  2,
                  {u"\u010A\u0A0D!"}},
        Utf16Case{"an_odd_last_byte_is_ignored",
                  kMarkLE + Le("ab\ncd") + "\x41",
                  {},
                  LineEncoding::kUtf16LE,
                  2,
                  {u"ab", u"cd"}},
        Utf16Case{"a_mark_alone_has_no_lines", kMarkLE, {}, LineEncoding::kUtf16LE, 2, {}},
        Utf16Case{"a_mark_and_an_odd_byte_have_no_lines",
                  kMarkBE + "\x00",
                  {},
                  LineEncoding::kUtf16BE,
                  2,
                  {}},
        Utf16Case{"asked_for_without_a_mark",
                  Le("x\ny"),
                  LineEncoding::kUtf16LE,
                  LineEncoding::kUtf16LE,
                  0,
                  {u"x", u"y"}},
        Utf16Case{"asked_for_with_the_other_order_shows_that_mark",
                  kMarkBE + Le("x"),
                  LineEncoding::kUtf16LE,
                  LineEncoding::kUtf16LE,
                  0,
                  {u"\uFFFEx"}},
        Utf16Case{"bytes_asked_for_on_a_marked_file",
                  kMarkLE + Le("x"),
                  LineEncoding::kBytes,
                  LineEncoding::kBytes,
                  0,
                  {u"\uFFFD\uFFFDx\u2400"}},
        Utf16Case{"lone_surrogates_and_NUL_show_as_symbols",
                  kMarkLE + std::string("\x3D\xD8\x00\x00\x00\xDC\x3D\xD8\x80\xDE", 10),
                  {},
                  LineEncoding::kUtf16LE,
                  2,
                  {u"\uFFFD\u2400\uFFFD\U0001F680"}}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return info.param.name; });

// Random UTF-16 text of short and long lines, pairs, CRs and 0x0A bytes
// inside other units, counted in many chunks and threads with odd read
// sizes, against the same text split in UTF-8.
TEST(Utf16Rows, EqualTheUtf8TwinOnRandomTextAtEveryReadEdge) {
  std::mt19937 random(16);
  // U+010A and U+0A0D each hold a 0x0A byte without being a line feed, and the third from last
  // takes two units. The 700 letters make 1400 bytes, longer than the largest read, chunk or
  // checkpoint spacing drawn below.
  const std::string pieces[] = {"a",
                                "\n",
                                "\r",
                                "\r\n",
                                "\xC4\x8A",
                                "\xE0\xA8\x8D",
                                "\xF0\x9F\x9A\x80",
                                "\xE6\x9D\xB1",
                                std::string(700, 'q')};
  for (int round = 0; round < 80; ++round) {
    std::string text;
    const int count = std::uniform_int_distribution<>(0, 150)(random);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const bool big_endian = random() % 2;
    const bool marked = random() % 2;
    MemoryFile twin{text};
    MemoryFile file{(marked ? (big_endian ? kMarkBE : kMarkLE) : "") +
                    Utf16Bytes(text, big_endian)};
    // Only the UTF-16 file gets this byte. If it were decoded, the last row would differ from the
    // twin's.
    if (random() % 3 == 0) file.bytes += 'z';  // an odd last byte
    IndexOptions options;
    // A marked file leaves the encoding open, so the index has to find it from the mark. Without a
    // mark it must be given, or the units would be counted as bytes.
    if (!marked) options.encoding = big_endian ? LineEncoding::kUtf16BE : LineEncoding::kUtf16LE;
    options.lines_per_checkpoint = 1 + random() % 7;
    options.bytes_per_checkpoint = 1 + random() % 300;
    // Sizes of 1 and other odd numbers split units between two reads, so the halves have to be
    // carried over.
    options.read_size = 1 + random() % 40;
    options.chunk_size = 1 + random() % 90;
    options.threads = 1 + random() % 3;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const LineIndex index = IndexOf(file, options);
    const LineIndex twin_index = IndexOf(twin);
    ASSERT_EQ(index.line_count(), twin_index.line_count());
    EXPECT_EQ(AllRows(file, index, 1 + random() % 50), AllRows(twin, twin_index));
    for (std::int64_t line = 0; line < index.line_count(); ++line) {
      const std::optional<LineDetails> got =
          ReadLineDetails(file.Reader(), index, line, 1 + random() % 30);
      const std::optional<LineDetails> want = ReadLineDetails(twin.Reader(), twin_index, line);
      // Stops before an absent value is dereferenced below.
      ASSERT_TRUE(got && want);
      // Characters and text are compared, as byte lengths differ between the two encodings.
      EXPECT_EQ(got->characters, want->characters);
      EXPECT_EQ(got->text, want->text);
    }
  }
}

// A file that grows, a unit split between two appends included, counts as
// the whole file counts.
TEST(Utf16Rows, AnIndexExtendedAsTheFileGrowsMatchesOneMadeAtOnce) {
  const std::string whole = kMarkLE + Le("first\nsecond\r\nthird \xF0\x9F\x9A\x80\nlast");
  // Each byte position is tried, so the first count stops inside the mark, inside a unit, between
  // CR and LF, and between the halves of the surrogate pair.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    MemoryFile file{whole};
    // IndexOf still passes the full size, but reads end at cut, so only the first cut bytes can be
    // counted.
    file.end_at = cut;
    IndexOptions options;
    // Named outright because with a cut at 0 or 1 the mark is not complete and could not decide
    // the encoding.
    options.encoding = LineEncoding::kUtf16LE;
    LineIndex index = IndexOf(file, options);
    file.end_at = UINT64_MAX;
    ExtendLineIndex(file.Reader(), index, options);
    const LineIndex at_once = IndexOf(file, options);
    SCOPED_TRACE(::testing::Message() << "cut at " << cut);
    EXPECT_EQ(index.line_count(), at_once.line_count());
    EXPECT_EQ(index.byte_count(), at_once.byte_count());
    EXPECT_EQ(AllRows(file, index), AllRows(file, at_once));
  }
}

TEST(Utf16Rows, ACutRowNeverSplitsASurrogatePair) {
  // The pair's first half is the last unit before the 64 KiB cut.
  std::string text(kMaxRowBytes / 2 - 1, 'x');
  // A full row has room for kMaxRowBytes / 2 units. One is left here and the pair needs two, so
  // the row ends one unit short of the limit.
  text += "\xF0\x9F\x9A\x80 and more";
  const MemoryFile file{kMarkLE + Le(text)};
  const LineIndex index = IndexOf(file);
  EXPECT_EQ(AllRows(file, index),
            std::vector<std::u16string>{std::u16string(kMaxRowBytes / 2 - 1, u'x') +
                                        std::u16string(kRowCutMark)});
  const std::optional<LineDetails> details = ReadLineDetails(file.Reader(), index, 0);
  ASSERT_TRUE(details.has_value());
  // The pair counts as one character, followed by the nine of " and more".
  EXPECT_EQ(details->characters, kMaxRowBytes / 2 - 1 + 1 + 9);
  // The details hold this line whole although the row was cut.
  EXPECT_FALSE(details->cut);
}

TEST(Utf16Rows, ACheckpointWhoseLineFeedUnitIsGoneIsCaught) {
  MemoryFile file{kMarkLE + Le("ab\ncd\nef\n")};
  IndexOptions options;
  options.lines_per_checkpoint = 1;
  const LineIndex index = IndexOf(file, options);
  // Each line is three units, or six bytes, and the mark takes two, so lines start at 2, 8 and 14.
  ASSERT_EQ(index.checkpoints()[2], (Checkpoint{2, 14}));
  EXPECT_TRUE(CheckpointHolds(file.Reader(), index, index.checkpoints()[2]));
  file.bytes[12] = 'x';  // the LF unit before line 2
  EXPECT_FALSE(CheckpointHolds(file.Reader(), index, index.checkpoints()[2]));
  // Both ways of reading must check the checkpoint before using it, so that neither returns text
  // under a wrong line number.
  EXPECT_THROW(ReadRows(file.Reader(), index, 2, 2), IndexOutdated);
  EXPECT_THROW(ReadLineDetails(file.Reader(), index, 2), IndexOutdated);
}

// The benchmarks' generated log and its UTF-16 twin show the same rows.
TEST(Utf16Rows, TheGeneratedLogAndItsUtf16TwinShowTheSameRows) {
  loggen::LogGenerator generator;
  std::string text;
  while (text.size() < (3u << 20)) text += generator.NextEntry();
  for (const bool big_endian : {false, true}) {
    const MemoryFile twin{text};
    // IndexOf gets no options here, so the mark alone tells the index the byte order.
    const MemoryFile file{(big_endian ? kMarkBE : kMarkLE) + Utf16Bytes(text, big_endian)};
    const LineIndex index = IndexOf(file);
    const LineIndex twin_index = IndexOf(twin);
    ASSERT_EQ(index.line_count(), twin_index.line_count());
    // All rows are first compared in one call, then in windows of 60 rows, one every 4099 rows. A
    // window that runs past the last row is shortened in both files alike.
    EXPECT_EQ(AllRows(file, index), AllRows(twin, twin_index));
    // From checkpoints far into the file, a range at a time.
    for (std::int64_t first = 0; first < index.line_count(); first += 4099)
      ASSERT_EQ(ReadRows(file.Reader(), index, first, first + 59),
                ReadRows(twin.Reader(), twin_index, first, first + 59));
  }
}

}  // namespace
}  // namespace marvetta
