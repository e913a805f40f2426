/*
 * Writes known bytes to a scratch file, searches it under a chosen encoding and compares the lines
 * found, their file line numbers and the read_failed flag with what is expected. The table tests
 * and the test of later changes to the file go through kSearches, so the reference and the
 * production search are held to the same answers. The tests built around a single 4096-byte block
 * edge or lone surrogates call SearchLinesReference alone. Results come back in a ResultStore,
 * read as UTF-8 through line() or as exact code units through line_utf16(). The last tests take
 * the opening error and the case folding by themselves, without a search.
 */
#include "core/search/search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

// What the system says of a path whose folder does not exist.
#ifdef _WIN32
constexpr int kNoSuchFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int kNoSuchFolder = ENOENT;
#endif

using testing_support::ScratchFile;
using testing_support::Utf16LeBytes;

// Copies the results into strings of its own, in store order, so that a whole outcome can be
// compared, and printed on failure, as one vector.
std::vector<std::string> Lines(const ResultStore& store) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < store.size(); ++i) lines.emplace_back(store.line(i));
  return lines;
}

// One search and its whole expected outcome. The text is UTF-16 while the lines found are UTF-8,
// so a replaced bad byte is expected as EF BF BD.
struct SearchCase {
  const char* name;
  // The file's contents as they stand: a byte order mark, where a case wants one, is spelled out
  // here.
  std::string bytes;
  std::u16string text;
  bool case_sensitive;
  Encoding encoding;
  std::vector<std::string> found;
  bool read_failed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SearchCase. Failures then show the case's name, not a dump of its fields.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

// The reference and the production search, each given the file's path.
using SearchByPath = SearchOutcome (*)(const LogPaths&, std::u16string_view, bool, Encoding,
                                       const SearchControl&);
// Both functions must keep the signature of SearchByPath. A search added here is run by every test
// that loops over this array.
const SearchByPath kSearches[] = {&SearchLinesReference, &SearchLines};

TEST_P(SearchTable, FindsTheLinesThatContainTheText) {
  const SearchCase& c = GetParam();
  ScratchFile file(c.bytes);
  for (SearchByPath search : kSearches) {
    const SearchOutcome outcome = search(file.path(), c.text, c.case_sensitive, c.encoding, {});
    EXPECT_EQ(Lines(outcome.lines), c.found);
    EXPECT_EQ(outcome.read_failed, c.read_failed);
  }
}

// Mixes the line ends on purpose: LF, an empty line, CRLF and a lone CR. It splits into seven
// lines, and the LF at the very end opens no eighth. The tables below copy such strings while they
// are initialized, so the strings must stay defined above them.
const std::string kLog =
    "Error one\nall fine\n\nERROR two\nan error\r\nerrors: none\rÉcole école\n";

// Strings with a NUL inside are built with an explicit length, since a plain literal would end at
// the NUL: "a\0b\nc\n" is 6 bytes. No case here expects read_failed, not even the odd UTF-16
// length, where 14 bytes of text and one stray byte give "one" and "two". Names become test names,
// so they must be unique and hold only letters, digits and underscores.
const SearchCase kSearchCases[] = {
    {"empty_text_finds_every_line_empty_ones_too",
     kLog,
     u"",
     false,
     Encoding::Default,
     {"Error one", "all fine", "", "ERROR two", "an error", "errors: none", "École école"},
     false},
    {"empty_file_finds_nothing", "", u"", false, Encoding::Default, {}, false},
    {"case_insensitive_folds_ascii_capitals",
     kLog,
     u"error",
     false,
     Encoding::Default,
     {"Error one", "ERROR two", "an error", "errors: none"},
     false},
    {"folded_text_too",
     kLog,
     u"ERROR",
     false,
     Encoding::Default,
     {"Error one", "ERROR two", "an error", "errors: none"},
     false},
    {"case_sensitive_is_exact", kLog, u"ERROR", true, Encoding::Default, {"ERROR two"}, false},
    {"non_ascii_capitals_are_not_folded",
     kLog,
     u"é",
     false,
     Encoding::Default,
     {"École école"},
     false},
    {"capital_e_acute_finds_only_itself",
     kLog,
     u"É",
     false,
     Encoding::Default,
     {"École école"},
     false},
    {"spaces_in_the_text_take_part",
     kLog,
     u" error",
     false,
     Encoding::Default,
     {"an error"},
     false},
    {"trailing_space_takes_part", kLog, u"one ", false, Encoding::Default, {}, false},
    {"text_longer_than_every_line", "ab\ncd\n", u"abcd", false, Encoding::Default, {}, false},
    {"cr_only_lines_are_split", "x1\rx2\ry3", u"x", true, Encoding::Default, {"x1", "x2"}, false},
    {"replacement_character_finds_a_bad_byte",
     "ok\nbad \xE9 byte\n",
     u"\uFFFD",
     true,
     Encoding::Default,
     {"bad \xEF\xBF\xBD byte"},
     false},
    {"ascii_bad_byte_is_replaced",
     "ok\nbad \xE9\n",
     u"\uFFFD",
     false,
     Encoding::Ascii,
     {"bad \xEF\xBF\xBD"},
     false},
    {"utf8_mark_not_part_of_the_first_line",
     "\xEF\xBB\xBF"
     "abc\n",
     u"abc",
     true,
     Encoding::Utf8,
     {"abc"},
     false},
    {"default_keeps_the_mark_in_the_first_line",
     "\xEF\xBB\xBF"
     "abc\n",
     u"\uFEFFabc",
     true,
     Encoding::Default,
     {"\xEF\xBB\xBF"
      "abc"},
     false},
    {"utf16le_case_insensitive",
     "\xFF\xFE" + Utf16LeBytes(u"An ERROR\r\nfine\r\nerror é\r\n"),
     u"error",
     false,
     Encoding::Utf16LE,
     {"An ERROR", "error é"},
     false},
    {"utf16le_odd_length_drops_the_last_byte_quietly",
     Utf16LeBytes(u"one\ntwo") + "X",
     u"",
     false,
     Encoding::Utf16LE,
     {"one", "two"},
     false},
    {"utf7_text_found_in_a_run",
     "plain\n+ZeVnLIqe- x\n",
     u"本",
     true,
     Encoding::Utf7,
     {"日本語 x"},
     false},
    {"nul_bytes_are_ordinary_characters",
     std::string("a\0b\nc\n", 6),
     std::u16string(u"\0b", 2),
     true,
     Encoding::Default,
     {std::string("a\0b", 3)},
     false},
};

INSTANTIATE_TEST_SUITE_P(Search, SearchTable, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, BlockWithOneE9IsNotSearchedUnderUtf8) {
  // The first 4096 bytes are ASCII but for one E9: none of their lines is
  // found, the rest of the file is, and the mismatch is reported.
  std::string first = "needle early\n\xE9\n";
  while (first.size() < 4096) first += "needle filler\n";
  // The filler overruns the block and is cut: 15 bytes and 292 fillers of 14 make 4103, so the
  // last filler shrinks to "needle " and its space becomes the line feed. Without that line feed
  // "needle late" would join the cut line and not begin one of its own.
  first.resize(4096);
  first.back() = '\n';
  const std::string rest = "needle late\n";
  ScratchFile file(first + rest);

  const SearchOutcome utf8 = SearchLinesReference(file.path(), u"needle", true, Encoding::Utf8);
  EXPECT_EQ(Lines(utf8.lines), (std::vector<std::string>{"needle late"}));
  EXPECT_TRUE(utf8.read_failed);

  // Counts occurrences, which equals the number of matching lines only because no line holds the
  // word twice: one early, 292 fillers (the cut one still has the word) and one late make 294.
  std::size_t needles = 0;
  for (std::size_t at = 0; (at = (first + rest).find("needle", at)) != std::string::npos; ++at)
    ++needles;
  // Under these encodings the E9 does not cost the block its lines, so every needle is found and
  // no mismatch is reported.
  for (Encoding lenient : {Encoding::Default, Encoding::Ansi, Encoding::Ascii, Encoding::Utf7}) {
    const SearchOutcome outcome = SearchLinesReference(file.path(), u"needle", true, lenient);
    EXPECT_FALSE(outcome.read_failed);
    EXPECT_EQ(outcome.lines.size(), needles);
  }
}

TEST(Search, EveryFailedNextLineAddsOneEmptyResultToAnEmptyText) {
  // Both blocks are exactly 4096 bytes: 3 + 4093, and 4000 + 1 + 95. The second is rejected whole,
  // so none of its q's appear, and the p's before it run straight on into "rest" as one line. The
  // empty result between them comes from the failed read.
  const std::string block1 = "L1\n" + std::string(4093, 'p');
  const std::string block2 = std::string(4000, 'q') + "\xE9" + std::string(95, 'q');
  ScratchFile file(block1 + block2 + "rest\n");
  const SearchOutcome outcome = SearchLinesReference(file.path(), u"", false, Encoding::Utf8);
  EXPECT_EQ(Lines(outcome.lines),
            (std::vector<std::string>{"L1", "", std::string(4093, 'p') + "rest"}));
  EXPECT_TRUE(outcome.read_failed);
}

// Each result keeps the file line it begins on, counted as the list counts
// lines (by line feeds), from both search paths.
struct NumberCase {
  const char* name;
  std::string bytes;
  Encoding encoding;
  // File lines count from 0.
  std::vector<std::pair<std::string, std::int64_t>> found;  // an empty text's results
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ResultLineNumbers : public ::testing::TestWithParam<NumberCase> {};

// An empty text matches every line, so each line's number shows. read_failed is left unchecked
// because the cases with a rejected block differ from the others in it.
TEST_P(ResultLineNumbers, AreTheFileLinesTheResultsBeginOn) {
  const NumberCase& c = GetParam();
  ScratchFile file(c.bytes);
  for (SearchByPath search : kSearches) {
    const SearchOutcome outcome = search(file.path(), u"", false, c.encoding, {});
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (std::size_t i = 0; i < outcome.lines.size(); ++i)
      found.emplace_back(outcome.lines.line(i), outcome.lines.file_line(i));
    EXPECT_EQ(found, c.found);
  }
}

// The sizes below fill blocks exactly: 3 + 5 + 4088 bytes, then 6 + 4090 for the rejected block,
// and 7 + 4089 for the one that comes first. Changing a literal without its count would move the
// E9 or the line feeds into another block.
const std::string kOk = "ok\n";
// A line that runs on across a rejected block: the block holds two line
// feeds of its own, which count from the line after.
const std::string kAcrossBlock = kOk + "start" + std::string(4096 - kOk.size() - 5, 'a') +
                                 "\xE9\nmid\n" + std::string(4096 - 6, 'b') + "end\nnext";
// A rejected block before any line: its three line feeds come first.
const std::string kBlockFirst = "one\n\xE9\n\n" + std::string(4096 - 7, 'z') + "\nlast";

// In the case across a block, the joined line keeps number 1, where "start" stands; two line feeds
// in the rejected block and the one after "end" put "next" on 1 + 2 + 1 = 4. With the rejected
// block first, its three line feeds put the first result on 3. U+0A0A is two 0A bytes in UTF-16
// yet no line feed, so counting bytes would give "c" too high a number.
const NumberCase kNumberCases[] = {
    {"lf_and_crlf_each_end_a_line",
     "a\nb\r\n\nc\n",
     Encoding::Default,
     {{"a", 0}, {"b", 1}, {"", 2}, {"c", 3}}},
    {"lines_split_at_a_lone_cr_share_their_file_line",
     "a\rb\nc\r\rd",
     Encoding::Default,
     {{"a", 0}, {"b", 0}, {"c", 1}, {"", 1}, {"d", 1}}},
    {"utf16_counts_line_feed_units_after_the_mark",
     "\xFF\xFE" + Utf16LeBytes(u"a\n\u0a0a\r\nc"),
     Encoding::Utf16LE,
     {{"a", 0}, {"\xE0\xA8\x8A", 1}, {"c", 2}}},
    {"a_line_across_a_rejected_block_keeps_its_number",
     kAcrossBlock,
     Encoding::Utf8,
     {{"ok", 0},
      {"", 1},
      {"start" + std::string(4096 - kOk.size() - 5, 'a') + "end", 1},
      {"next", 4}}},
    {"a_rejected_block_before_a_line_moves_it_on",
     kBlockFirst,
     Encoding::Utf8,
     {{"", 3}, {"last", 4}}},
};

INSTANTIATE_TEST_SUITE_P(Search, ResultLineNumbers, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, Utf16FileOfOneMoreThanABlockReportsAMismatch) {
  // 2048 units are 4096 bytes, so the "Z" is alone in a second block. There it is reported, while
  // the odd byte of the short file in kSearchCases is dropped quietly; the full line before it is
  // found all the same.
  ScratchFile file(Utf16LeBytes(std::u16string(2047, u'a') + u"\n") + "Z");
  const SearchOutcome outcome = SearchLinesReference(file.path(), u"a", false, Encoding::Utf16LE);
  EXPECT_EQ(Lines(outcome.lines), (std::vector<std::string>{std::string(2047, 'a')}));
  EXPECT_TRUE(outcome.read_failed);
}

TEST(Search, LoneSurrogatesAreKept) {
  ScratchFile file(Utf16LeBytes(std::u16string(u"x\xD800y\n", 4)));
  const SearchOutcome outcome = SearchLinesReference(file.path(), u"", false, Encoding::Utf16LE);
  ASSERT_EQ(outcome.lines.size(), 1u);
  // Compared as code units, since the lone D800 has no well-formed UTF-8.
  EXPECT_EQ(outcome.lines.line_utf16(0), std::u16string(u"x\xD800y", 3));
}

// Every line of a file of many blocks, in each encoding, comes back from
// the results as the decoder reads it, with its file line.
struct RoundTripCase {
  const char* name;
  Encoding encoding;
  std::string line;        // one line's bytes, without its terminator
  std::string terminator;  // in the encoding
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ResultsRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ResultsRoundTrip, GiveBackEveryLineAsDecoded) {
  const RoundTripCase& c = GetParam();
  std::u16string want;
  DecoderFor(c.encoding).Decode(c.line, want);
  std::string bytes;
  const int count = 3000;  // well over one block of results
  for (int i = 0; i < count; ++i) bytes += c.line + c.terminator;
  ScratchFile file(bytes);
  for (SearchByPath search : kSearches) {
    const SearchOutcome outcome = search(file.path(), u"", false, c.encoding, {});
    ASSERT_EQ(outcome.lines.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
      ASSERT_EQ(outcome.lines.line_utf16(i), want) << "line " << i;
      ASSERT_EQ(outcome.lines.file_line(i), static_cast<std::int64_t>(i));
    }
  }
}

// The UTF-16 lines end in a high surrogate, which must stay lone beside the terminator. In the
// big-endian case the next line starts with DC00, so losing the terminator would make a pair of
// the two. The length 7 counts U+1F600 as two units.
const RoundTripCase kRoundTripCases[] = {
    {"default_ill_formed_bytes", Encoding::Default, "caf\xE9 \xF0\x9F ok \xC3\xA9", "\n"},
    {"ansi", Encoding::Ansi, "na\xC3\xAFve \xFF", "\r\n"},
    {"ascii_high_bytes", Encoding::Ascii, "plain \x80\xFF text", "\n"},
    {"utf8_every_length", Encoding::Utf8, "a \xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80", "\n"},
    {"utf7", Encoding::Utf7, "a+ZeVnLE-b +AOk-", "\n"},
    {"utf16le_lone_surrogates", Encoding::Utf16LE,
     Utf16LeBytes(std::u16string(u"x\xD800y\xDFFF\U0001F600\xDBFF", 7)), Utf16LeBytes(u"\n")},
    {"utf16be_lone_surrogates", Encoding::Utf16BE,
     testing_support::Utf16BeBytes(std::u16string(u"\xDC00\xE9\xD83D", 3)),
     testing_support::Utf16BeBytes(u"\r\n")},
};

INSTANTIATE_TEST_SUITE_P(Search, ResultsRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The results keep what was found when the log changes afterwards: cut to
// nothing (copytruncate), written over, or grown.
TEST(Search, ResultsOutliveChangesToTheFile) {
  // Two lines in three are kept: 13333 of the 20000.
  std::string bytes;
  std::vector<std::string> want;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i) + (i % 3 ? " keep" : " drop");
    bytes += line + "\n";
    if (i % 3) want.push_back(line);
  }
  const std::pair<const char*, std::ios::openmode> changes[] = {
      {"", std::ios::trunc},
      {"other text entirely\n", std::ios::trunc},
      {"line 20000 keep\n", std::ios::app},
  };
  for (const auto& [written, mode] : changes) {
    for (SearchByPath search : kSearches) {
      // A fresh file for each search, as the write below spoils it for the next one.
      ScratchFile file(bytes);
      const SearchOutcome outcome = search(file.path(), u"keep", true, Encoding::Default, {});
      // The temporary stream closes at the end of this statement, so the change is in the file
      // before Lines reads the results. The appended line holds "keep" too, and would show up as
      // an extra result if the file were read again.
      std::ofstream(file.path(), std::ios::binary | mode) << written;
      EXPECT_EQ(Lines(outcome.lines), want) << "after writing \"" << written << "\"";
    }
  }
}

TEST(Search, MissingFileNamesTheFileAndTheReason) {
  // The folder is missing, not just the file, because the two can have different system errors,
  // and kNoSuchFolder is the one for the folder.
  const std::string path = "/nonexistent/marvetta/missing.log";
  try {
    OpenFileToSearch(path);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + path + "\". " + platform::ErrorDescription(kNoSuchFolder));
  }
}

// The characters @ [ ` { sit just outside A-Z and a-z, so a range off by one at either end would
// change one of them.
TEST(Search, FoldsOnlyAsciiCapitals) { EXPECT_EQ(FoldAsciiCapitals(u"AZaz@[`{ÉÀ"), u"azaz@[`{ÉÀ"); }

}  // namespace
}  // namespace marvetta
