/*
 * Checks how TLineReader cuts a file's bytes into lines under several encodings, and what becomes
 * of a block it cannot decode. The tests that read data pass raw bytes to ReadAll, which puts them
 * in a scratch file, drives the reader to its end and returns a Reading to compare. ReadAll asks
 * AtEndOfData before each NextLine and carries on after a throw, so a rejected block shows up
 * either in failed_ends or as a "<failed>" line, depending on which call met it. The table holds
 * input that reads without a throw; the separate tests place bad bytes at chosen block positions.
 */
#include "core/search/linereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_test_support.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;
using testing_support::Utf16BeBytes;
using testing_support::Utf16LeBytes;
using testing_support::Wtf8;

// What a reader hands out: each line (as WTF-8), "<failed>" for a NextLine
// that threw, and how many AtEndOfData calls threw.
struct Reading {
  std::vector<std::string> lines;
  int failed_ends = 0;
};

Reading ReadAll(const std::string& bytes, Encoding encoding) {
  // Declared before the reader, so the scratch file is destroyed after it, also when an exception
  // leaves the function.
  ScratchFile file(bytes);
  TLineReader reader(file.path(), DecoderFor(encoding));
  Reading reading;
  // Starts non-empty so that a first NextLine that throws without clearing its argument is caught
  // by the check below.
  std::u16string line = u"stale";
  for (;;) {
    try {
      if (reader.AtEndOfData()) break;
    } catch (const RejectedBlockError&) {
      ++reading.failed_ends;
      // Asking again ends only because the reader moves past a block it has rejected; one that
      // kept throwing for the same block would loop here forever.
      continue;
    }
    try {
      reader.NextLine(line);
      reading.lines.push_back(Wtf8(line));
    } catch (const RejectedBlockError&) {
      EXPECT_TRUE(line.empty()) << "a failed NextLine leaves an empty line";
      reading.lines.push_back("<failed>");
    }
  }
  reader.Close();
  return reading;
}

struct SplitCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  // Expected lines are WTF-8 whatever the encoding of the bytes, since ReadAll converts each line
  // before storing it.
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes,
// which can run to thousands.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class LineSplitTable : public ::testing::TestWithParam<SplitCase> {};

// A CR takes an LF right after it into the same break: "a\r\r\nb" has two breaks and gives "a", ""
// and "b", while LF then CR counts as two.
TEST_P(LineSplitTable, SplitsAtLfCrLfAndLoneCr) {
  const SplitCase& c = GetParam();
  const Reading reading = ReadAll(c.bytes, c.encoding);
  EXPECT_EQ(reading.lines, c.lines);
  EXPECT_EQ(reading.failed_ends, 0);
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Repeat counts put the interesting bytes on the 4096-byte edge: 2047 UTF-16 units fill 4094
// bytes, so the high surrogate ends one block and the low one starts the next. In the long UTF-7
// run, 9600 "A" of 6 zero bits make 57600 bits, which is 3600 NUL units, and "AGE" adds the "a".
const SplitCase kSplitCases[] = {
    {"empty_file_has_no_line", Encoding::Default, "", {}},
    {"a_cr_cr_lf_b_is_three_lines", Encoding::Default, "a\r\r\nb", {"a", "", "b"}},
    {"break_at_the_end_adds_no_line", Encoding::Default, "a\nb\n", {"a", "b"}},
    {"last_line_without_break_is_a_line", Encoding::Default, "a\nb", {"a", "b"}},
    {"single_lf_is_one_empty_line", Encoding::Default, "\n", {""}},
    {"lf_cr_is_two_breaks", Encoding::Default, "a\n\rb", {"a", "", "b"}},
    {"cr_only_file", Encoding::Default, "x\ry\rz", {"x", "y", "z"}},
    {"mixed_breaks", Encoding::Default, "1\r\n2\n3\r4\n\n5", {"1", "2", "3", "4", "", "5"}},
    {"nul_byte_stays_in_its_line",
     Encoding::Default,
     std::string("a\0b\nc", 5),
     {std::string("a\0b", 3), "c"}},
    {"utf8_mark_only_is_one_empty_line", Encoding::Utf8, "\xEF\xBB\xBF", {""}},
    {"utf16le_mark_only_is_one_empty_line", Encoding::Utf16LE, "\xFF\xFE", {""}},
    {"utf8_mark_is_skipped",
     Encoding::Utf8,
     "\xEF\xBB\xBF"
     "a\nb",
     {"a", "b"}},
    {"default_reads_the_utf8_mark_as_text",
     Encoding::Default,
     "\xEF\xBB\xBF"
     "a",
     {"\xEF\xBB\xBF"
      "a"}},
    {"utf16le_with_mark", Encoding::Utf16LE, "\xFF\xFE" + Utf16LeBytes(u"é\r\nb"), {"é", "b"}},
    {"utf16be_with_mark", Encoding::Utf16BE, "\xFE\xFF" + Utf16BeBytes(u"x\ry"), {"x", "y"}},
    {"utf16be_reads_the_le_mark_as_fffe",
     Encoding::Utf16BE,
     "\xFF\xFE" + Utf16LeBytes(u"a"),
     {"\xEF\xBF\xBE\xE6\x84\x80"}},  // U+FFFE U+6100
    {"utf16le_odd_last_byte_dropped", Encoding::Utf16LE, Utf16LeBytes(u"ab") + "c", {"ab"}},
    {"mark_is_skipped_only_at_the_start",
     Encoding::Utf8,
     "a\n\xEF\xBB\xBF"
     "b",
     {"a",
      "\xEF\xBB\xBF"
      "b"}},
    // Block edges (4096 bytes).
    {"cr_lf_split_by_a_block_edge_is_one_break",
     Encoding::Default,
     Repeat('x', 4095) + "\r\ny",
     {Repeat('x', 4095), "y"}},
    {"cr_at_a_block_edge_before_text_is_a_break",
     Encoding::Default,
     Repeat('x', 4095) + "\ry",
     {Repeat('x', 4095), "y"}},
    {"line_longer_than_a_block",
     Encoding::Utf8,
     Repeat('q', 10000) + "\nz",
     {Repeat('q', 10000), "z"}},
    {"default_character_cut_by_a_block_edge_is_whole",
     Encoding::Default,
     Repeat('a', 4095) + "\xC3\xA9\n",
     {Repeat('a', 4095) + "\xC3\xA9"}},
    {"default_four_byte_character_cut_by_a_block_edge_is_whole",
     Encoding::Default,
     Repeat('a', 4094) + "\xF0\x9F\x98\x80",
     {Repeat('a', 4094) + "\xF0\x9F\x98\x80"}},
    {"default_bad_byte_then_character_across_the_edge",
     Encoding::Default,
     "\xE9" + Repeat('a', 4093) + "\xE2\x82\xAC",
     {"\xEF\xBF\xBD" + Repeat('a', 4093) + "\xE2\x82\xAC"}},
    {"utf8_character_cut_by_a_block_edge_is_whole",
     Encoding::Utf8,
     Repeat('a', 4095) + "\xE2\x82\xAC"
                         "b",
     {Repeat('a', 4095) + "\xE2\x82\xAC"
                          "b"}},
    {"utf7_run_cut_by_a_block_edge_is_whole",
     Encoding::Utf7,
     Repeat('a', 4090) + "+ZeVnLIqe-!",
     {Repeat('a', 4090) + "日本語!"}},
    {"utf7_run_longer_than_a_block_is_whole",
     Encoding::Utf7,
     "+" + Repeat('A', 8 * 1200) + "AGE-x",
     {std::string(3 * 1200 * 1, '\0') + "ax"}},
    {"utf16le_pair_split_by_a_block_edge",
     Encoding::Utf16LE,
     Utf16LeBytes(std::u16string(2047, u'a') + u"\U0001F600"),
     {Repeat('a', 2047) + "\xF0\x9F\x98\x80"}},
};

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(LineReader, LineSplitTable, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, LineAcrossARejectedBlockIsJoinedAroundIt) {
  // Block 1 is ASCII and ends inside a line of p's; block 2 holds one E9
  // and no break; the line goes on in block 3.
  const std::string block1 = "L1\n" + Repeat('p', 4093);
  // 4000 + 1 + 95 bytes fill block 2 exactly, so "rest" begins block 3.
  const std::string block2 = Repeat('q', 4000) + "\xE9" + Repeat('q', 95);
  const Reading reading = ReadAll(block1 + block2 + "rest\nlast\n", Encoding::Utf8);
  // The p's read before the throw are kept and joined to "rest" by the next call; the q's go with
  // their block.
  EXPECT_EQ(reading.lines,
            (std::vector<std::string>{"L1", "<failed>", Repeat('p', 4093) + "rest", "last"}));
  EXPECT_EQ(reading.failed_ends, 0);
}

// Here AtEndOfData loads the first block, so it is the call that throws. The whole block is
// dropped, even the well-formed "needle" line before the bad byte, and reading resumes at the "\n"
// of block 2, which yields the empty line.
TEST(LineReader, RejectedFirstBlockFailsAtEndOfDataAndIsLost) {
  const std::string block1 = "needle\n\xE9" + Repeat('a', 4088);
  ASSERT_EQ(block1.size(), 4096u);
  const Reading reading = ReadAll(block1 + "\nx\n", Encoding::Utf8);
  EXPECT_EQ(reading.failed_ends, 1);
  EXPECT_EQ(reading.lines, (std::vector<std::string>{"", "x"}));
}

TEST(LineReader, OneByteLastBlockOfUtf16IsRejected) {
  // 4096 + 1 bytes: the last block is a single byte.
  const std::string bytes = Utf16LeBytes(std::u16string(2048, u'a')) + "b";
  const Reading reading = ReadAll(bytes, Encoding::Utf16LE);
  // Block 1 has no break, so NextLine goes on to the lone byte and throws; the next call returns
  // the 2048 letters. An odd byte at the end of a longer block is dropped instead, as the table
  // shows.
  EXPECT_EQ(reading.lines, (std::vector<std::string>{"<failed>", Repeat('a', 2048)}));
}

TEST(LineReader, MarkFollowedByIllFormedBytesLeavesAnEmptyFirstBlock) {
  // The mark is the block's last whole character, so the rest goes to the
  // next block, which is rejected.
  const Reading reading = ReadAll("\xEF\xBB\xBF\x80", Encoding::Utf8);
  // No empty line follows the failure, unlike a file that holds the mark alone.
  EXPECT_EQ(reading.lines, (std::vector<std::string>{"<failed>"}));
}

TEST(LineReader, MissingFileThrowsTheSystemError) {
  EXPECT_THROW(TLineReader("/nonexistent/marvetta/file.log", DecoderFor(Encoding::Default)),
               platform::SystemError);
}

}  // namespace
}  // namespace marvetta
