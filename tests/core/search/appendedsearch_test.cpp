// Searching what was appended against one search of the whole file: a log
// is written piece by piece, each piece cut where it hurts (a CR and its
// LF apart, a UTF-8 character or a UTF-16 unit in two, a mark alone) or at
// random, and after every piece the lines found so far, step after step,
// must be exactly those the reference finds in the file up to its last
// line feed: their text, their file line numbers, their count, and where
// the next step starts. For texts in both cases, regular expressions, and
// every encoding, on fast paths in one part and in many.
#include "core/search/appendedsearch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/search/search.h"
#include "core/text/utf.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;
using testing_support::Utf16BeBytes;
using testing_support::Utf16LeBytes;

// In these encodings a line feed is two bytes, so the helpers below must step by whole units
// instead of looking for a single byte.
bool IsWide(Encoding encoding) {
  return encoding == Encoding::Utf16BE || encoding == Encoding::Utf16LE;
}

// The length of the file's bytes up to its last line feed in `encoding`.
std::size_t UpToLastLineFeed(std::string_view bytes, Encoding encoding) {
  if (!IsWide(encoding)) {
    // Without a line feed no line is finished yet, and the length is 0.
    const std::size_t at = bytes.rfind('\n');
    return at == std::string_view::npos ? 0 : at + 1;
  }
  const bool big = encoding == Encoding::Utf16BE;
  // Rounding down to an even size leaves out half a unit at the end: with 7 bytes the walk starts
  // at 6. Stepping back by 2 keeps to unit boundaries, so a 0x0A byte inside another unit, as in
  // U+0A00, is not taken for a line feed.
  for (std::size_t end = bytes.size() / 2 * 2; end >= 2; end -= 2)
    if (bytes[end - 2] == (big ? '\0' : '\n') && bytes[end - 1] == (big ? '\n' : '\0')) return end;
  return 0;
}

// Gives the line number that the next step must start from. Carriage returns alone do not count,
// so a line broken only by them does not raise the number.
std::int64_t LineFeedsOf(std::string_view bytes, Encoding encoding) {
  std::int64_t count = 0;
  if (!IsWide(encoding)) return std::count(bytes.begin(), bytes.end(), '\n');
  const bool big = encoding == Encoding::Utf16BE;
  // The bound skips an odd last byte, which is only half a unit.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    count += bytes[i] == (big ? '\0' : '\n') && bytes[i + 1] == (big ? '\n' : '\0');
  return count;
}

// What is looked for: a text in one case mode, or a pattern.
struct Query {
  // Holds the pattern when `regex` is set, otherwise the literal text.
  std::u16string text;
  bool case_sensitive = false;
  bool regex = false;
};

std::string Describe(const Query& query) {
  return std::string(query.regex ? "pattern \"" : "text \"") + Utf16ToUtf8(query.text) + "\"" +
         (query.case_sensitive ? ", case-sensitive" : "");
}

// The expected result: the reference search over a whole file, with the same text or pattern and
// the same case mode as the appended search.
SearchOutcome Fresh(const std::string& path, const Query& query, Encoding encoding) {
  if (!query.regex) return SearchLinesReference(path, query.text, query.case_sensitive, encoding);
  const Regex pattern(query.text, query.case_sensitive);
  return SearchLinesMatchingReference(path, pattern, encoding);
}

// Runs one step from `from`. The pattern is compiled anew on each call, so a caller carries
// nothing from step to step but the place that the last outcome returned in `next`.
AppendedOutcome Appended(platform::ReadOnlyFile& file, const Query& query, Encoding encoding,
                         LinePlace from, const FastSearchOptions& options,
                         const SearchControl& control = {}) {
  if (!query.regex)
    return SearchAppendedLines(file, query.text, query.case_sensitive, encoding, from, control,
                               options);
  const Regex pattern(query.text, query.case_sensitive);
  return SearchAppendedLinesMatching(file, pattern, encoding, from, control, options);
}

// The sizes are compared first and fatally, so the loop reads no result that one of the stores
// lacks. A fatal failure leaves only this function; callers further up ask HasFatalFailure to stop
// early.
void ExpectSameLines(const ResultStore& want, const ResultStore& got) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got.line(i), want.line(i)) << "result " << i;
    ASSERT_EQ(got.file_line(i), want.file_line(i)) << "file line of result " << i;
  }
}

// One search in one part with large reads, one cut into parts smaller than
// most lines, read in pieces smaller than a line.
const FastSearchOptions kOptionSets[] = {
    {.read_size = std::size_t{1} << 20, .part_size = std::uint64_t{1} << 40, .threads = 1},
    {.read_size = 64, .part_size = 1, .threads = 3},
};

// Writes `bytes` in the pieces that `cuts` (increasing offsets) make, and
// after each piece checks the appended searches against a fresh one.
void ExpectAppendsAddUp(std::string_view bytes, const std::vector<std::size_t>& cuts,
                        Encoding encoding, const Query& query) {
  SCOPED_TRACE(Describe(query));
  // Each option set starts over with an empty file, an empty store and a default place, so the two
  // runs share nothing.
  for (const FastSearchOptions& options : kOptionSets) {
    SCOPED_TRACE(::testing::Message() << options.threads << " threads");
    ScratchFile growing("");
    ResultStore found;
    std::uint64_t count = 0;
    bool read_failed = false;
    LinePlace from;
    std::size_t written = 0;
    // The cuts name only the inner borders; the full size is added so that the last piece is
    // written too. Cuts {2, 4} on 5 bytes give the pieces 0 to 2, 2 to 4 and 4 to 5.
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t end : ends) {
      // Each open only while it is used: on Windows a file open for reading
      // takes no writer, nor the other way round.
      std::ofstream(growing.path(), std::ios::binary | std::ios::app)
          .write(bytes.data() + written, static_cast<std::streamsize>(end - written));
      written = end;
      SCOPED_TRACE(::testing::Message() << "after " << written << " bytes");
      platform::ReadOnlyFile file = OpenFileToSearch(growing.path());
      AppendedOutcome step = Appended(file, query, encoding, from, options);
      ASSERT_EQ(step.found.found, step.found.lines.size());
      // Lines before the start belong to earlier steps; finding one here would mean that it is
      // reported twice.
      for (std::size_t i = 0; i < step.found.lines.size(); ++i)
        ASSERT_GE(step.found.lines.file_line(i), from.line);
      count += step.found.found;
      // Once set it stays set: one step that meets ill-formed bytes must add up to the same flag
      // as a single search over all the bytes.
      read_failed = read_failed || step.found.read_failed;
      // Moves the lines out of the step, so the checks that read them have to come before this.
      found.append_all(std::move(step.found.lines));
      from = step.next;

      // Only finished lines are compared. The bytes after the last line feed may still grow, and a
      // later step has to report them once their line ends.
      const std::string_view whole =
          bytes.substr(0, UpToLastLineFeed(bytes.substr(0, end), encoding));
      // The reference gets a file of its own holding just the finished lines, because in the
      // growing file it would also search the unfinished last one.
      const ScratchFile prefix(whole);
      const SearchOutcome want = Fresh(prefix.path(), query, encoding);
      ExpectSameLines(want.lines, found);
      ASSERT_EQ(count, want.found);
      ASSERT_EQ(read_failed, want.read_failed);
      // Before the first line feed only the line number is checked, which must then still be 0;
      // the offset is left open.
      if (!whole.empty()) {
        ASSERT_EQ(from.offset, whole.size());
      }
      // Lines are numbered from 0, so the number of line feeds passed is the number of the next
      // line: after "a\nb\n" it is 2.
      ASSERT_EQ(from.line, LineFeedsOf(whole, encoding));
    }
  }
}

// The empty text finds every line, so a lost or doubled line shows up even where nothing else
// matches. "^$" singles out the empty lines, and U+FFFD also matches where a decoder puts it in
// place of ill-formed bytes.
const Query kQueries[] = {
    {u"", true, false},       {u"error", false, false},        {u"ERROR", true, false},
    {u"\u00e9", true, false}, {u"\uFFFD", true, false},        {u"err.r", false, true},
    {u"^$", true, true},      {u"[^\\x00-\\x7f]", true, true}, {u"r\\s*$", false, true},
};

void ExpectAppendsAddUpForAll(std::string_view bytes, const std::vector<std::size_t>& cuts,
                              std::initializer_list<Encoding> encodings) {
  for (Encoding encoding : encodings) {
    SCOPED_TRACE(::testing::Message() << "encoding " << static_cast<int>(encoding));
    for (const Query& query : kQueries) {
      ExpectAppendsAddUp(bytes, cuts, encoding, query);
      // A fatal assertion returns only from the function it stands in, so the loops have to be
      // ended here; otherwise one fault would be repeated for each remaining query.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// ---- adversarial pieces ----

struct PiecesCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  std::vector<std::string> pieces;  // written one after the other
  // Only those encodings for which the pieces make sense, as UTF-16 units or UTF-7 runs do in
  // their own.
  std::vector<Encoding> encodings;
};

// Neither this nor Be adds a byte order mark; a case that wants one writes it out itself.
std::string Le(std::u16string_view text) { return Utf16LeBytes(text); }
std::string Be(std::u16string_view text) { return Utf16BeBytes(text); }

// The encodings in which a line feed is a single byte. The cases below copy them into their
// vectors as a pair of pointers, first and end.
const Encoding kByteEncodings[] = {Encoding::Default, Encoding::Ansi, Encoding::Ascii,
                                   Encoding::Utf8, Encoding::Utf7};

// Each piece ends where one write stops. Le(u"err") is 6 bytes, for example: substr(0, 5) stops
// inside the last unit, and substr(5) brings its second byte with the next write. UTF-16 pieces
// are built by Le and Be because a plain literal turned into a string would end at its first NUL.
const PiecesCase kPiecesCases[] = {
    {"ACrInOneWriteAndItsLfInTheNext",
     {"one error\r", "\ntwo ERROR\r", "\n", "\r", "\nthree\r\r", "\n"},
     {kByteEncodings, std::end(kByteEncodings)}},
    {"LoneCrsSplitALineThatEndsLater",
     {"a error\rb ERROR\rc", " error", "\n", "d\r", "e\n"},
     {kByteEncodings, std::end(kByteEncodings)}},
    {"AUtf8CharacterSplitByAWrite",
     {"caf\xC3", "\xA9 error\n\xE2\x82", "\xAC ", "err\xF0\x9F", "\x98\x80or\n", "\xC3\xA9\n"},
     {Encoding::Default, Encoding::Utf8}},
    {"AUtf8MarkAloneThenLines",
     {"\xEF\xBB", "\xBF", "error\n", "\n", "\xEF\xBB\xBF error\n"},
     {Encoding::Default, Encoding::Utf8}},
    {"IllFormedBytesInTheLenientEncodings",
     {"bad \xE9 error\n\xC3", "\n\xFF\xFE\n", "x\xED\xA0\x80 error\r", "\n"},
     {Encoding::Default, Encoding::Ascii}},
    {"AUtf16UnitSplitByAWriteLittleEndian",
     {"\xFF\xFE", Le(u"err").substr(0, 5), Le(u"err").substr(5) + Le(u"or\r").substr(0, 3),
      Le(u"or\r").substr(3) + Le(u"\n\u00e9rror\n").substr(0, 1), Le(u"\n\u00e9rror\n").substr(1)},
     {Encoding::Utf16LE}},
    {"AUtf16UnitSplitByAWriteBigEndian",
     {Be(u"line ERROR\r"), Be(u"\n").substr(0, 1), Be(u"\n").substr(1) + Be(u"\xD83D"),
      Be(u"\xDE00 error\n"), Be(u"\r\n\n")},
     {Encoding::Utf16BE}},
    {"AUtf16LineFeedByteInsideAUnit",
     {Le(u"\u0a00 error\u0a0a"), Le(u"\n"), Le(u"\u0d0a\n")},
     {Encoding::Utf16LE}},
    {"NothingButALastLineThatNeverEnds",
     {"error", " more error", "\r", "still"},
     {kByteEncodings, std::end(kByteEncodings)}},
    {"Utf7RunsAcrossWrites",
     {"Hi +AGE", "AYgBj- error\n+AGEAYg", "Bj-\nERROR+-x\n"},
     {Encoding::Utf7}},
};

class AppendedPiecesTest : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(AppendedPiecesTest, AddUpToAFreshSearch) {
  std::string bytes;
  std::vector<std::size_t> cuts;
  for (const std::string& piece : GetParam().pieces) {
    // Records where each piece but the first begins: pieces of 3, 2 and 4 bytes give the cuts 3
    // and 5. The end of the last piece is added by ExpectAppendsAddUp.
    if (!bytes.empty()) cuts.push_back(bytes.size());
    bytes += piece;
  }
  for (Encoding encoding : GetParam().encodings) {
    SCOPED_TRACE(::testing::Message() << "encoding " << static_cast<int>(encoding));
    for (const Query& query : kQueries) {
      ExpectAppendsAddUp(bytes, cuts, encoding, query);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, AppendedPiecesTest, ::testing::ValuesIn(kPiecesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- random logs, cut at random ----

enum class Bytes { kAny, kWellFormed, kAscii };

// Strings together random pieces. Each multi-byte character is added whole, so without the
// ill-formed pieces the result is well-formed UTF-8; the kind decides which tables may be drawn
// from.
std::string RandomLog(std::mt19937& random, Bytes kind) {
  // The run of 300 letters is longer than the 64-byte reads of the second option set, so a line is
  // spread over several reads.
  static const std::string kAsciiPieces[] = {
      "error", "ERROR", "Error ", "e",    " ",      "abc", "line 7 ERROR: disk",
      "\n",    "\r",    "\r\n",   "\n\n", "+AGEA-", "x",   std::string(300, 'y')};
  static const std::string kOtherPieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                             "\xEF\xBF\xBD"};
  static const std::string kIllFormed[] = {"\xE9",         "\x80", "\xC3",
                                           "\xF0\x9F\x98", "\xFF", "\xED\xA0\x80"};
  std::string out;
  // A seed repeats the same log with one standard library, but the numbers a distribution draws
  // may differ between libraries.
  const int count = std::uniform_int_distribution<int>(20, 400)(random);
  for (int i = 0; i < count; ++i) {
    // For kAny, 0 of the 16 values gives an ill-formed piece and 1 to 3 a non-ASCII character. For
    // kWellFormed, 0 to 3 all give a non-ASCII character. kAscii fails both tests and always takes
    // the last branch.
    const unsigned pick = random() % 16;
    if (kind == Bytes::kAny && pick == 0)
      out += kIllFormed[random() % std::size(kIllFormed)];
    else if (kind != Bytes::kAscii && pick < 4)
      out += kOtherPieces[random() % std::size(kOtherPieces)];
    else
      out += kAsciiPieces[random() % std::size(kAsciiPieces)];
  }
  return out;
}

// Gives at most `count` offsets strictly inside the bytes, in increasing order, as
// ExpectAppendsAddUp needs them.
std::vector<std::size_t> RandomCuts(std::mt19937& random, std::size_t size, int count) {
  std::vector<std::size_t> cuts;
  // With fewer than 2 bytes there is no inner offset, and the range from 1 to size - 1 would not
  // be a valid one for the distribution.
  for (int i = 0; i < count && size > 1; ++i)
    cuts.push_back(std::uniform_int_distribution<std::size_t>(1, size - 1)(random));
  std::sort(cuts.begin(), cuts.end());
  // Two equal cuts would make an empty piece. Dropping them may leave fewer cuts than asked for.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

class AppendedRandomTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(AppendedRandomTest, BytesCutAtRandomAddUp) {
  std::mt19937 random(GetParam());
  const std::string bytes = RandomLog(random, Bytes::kAny);
  // Cuts may fall anywhere, also between a CR and its LF or inside a character.
  ExpectAppendsAddUpForAll(bytes, RandomCuts(random, bytes.size(), 12),
                           {Encoding::Default, Encoding::Ascii});
}

TEST_P(AppendedRandomTest, WellFormedUtf8CutAtRandomAddsUp) {
  // The added 100, like the 200 and 300 in the other tests, keeps the seeds apart, so that tests
  // with the same parameter do not draw from the same random sequence.
  std::mt19937 random(GetParam() + 100);
  const std::string bytes = RandomLog(random, Bytes::kWellFormed);
  ExpectAppendsAddUpForAll(bytes, RandomCuts(random, bytes.size(), 12), {Encoding::Utf8});
}

TEST_P(AppendedRandomTest, AsciiCutAtRandomAddsUpInUtf7) {
  std::mt19937 random(GetParam() + 300);
  // Plain ASCII, but with "+AGEA-" among its pieces, so the cuts can also fall inside an encoded
  // run of UTF-7.
  const std::string bytes = RandomLog(random, Bytes::kAscii);
  ExpectAppendsAddUpForAll(bytes, RandomCuts(random, bytes.size(), 12), {Encoding::Utf7});
}

TEST_P(AppendedRandomTest, Utf16CutAtRandomAddsUp) {
  std::mt19937 random(GetParam() + 200);
  std::u16string text = Utf8ToUtf16(RandomLog(random, Bytes::kWellFormed));
  // About one unit in 50 becomes a surrogate from 0xD800 to 0xDFFF. It may replace a line feed, or
  // one half of a pair and so leave the other half alone.
  for (char16_t& unit : text)
    if (random() % 50 == 0) unit = static_cast<char16_t>(0xD800 + random() % 0x800);  // lone halves
  for (bool big : {false, true}) {
    std::string bytes = big ? Be(text) : Le(text);
    // Even seeds get a byte order mark and odd ones none. It is added before the cuts are drawn,
    // so a cut may split the mark itself.
    if (GetParam() % 2 == 0) bytes = (big ? "\xFE\xFF" : "\xFF\xFE") + bytes;
    ExpectAppendsAddUpForAll(bytes, RandomCuts(random, bytes.size(), 12),
                             {big ? Encoding::Utf16BE : Encoding::Utf16LE});
  }
}

// The end of the range is left out: the seeds are 1 to 6.
INSTANTIATE_TEST_SUITE_P(Seeds, AppendedRandomTest, ::testing::Range(1u, 7u));

// ---- what a caller sees ----

TEST(AppendedSearchTest, DeliveredLinesAreNumberedInTheWholeFile) {
  ScratchFile log("zero\nerror one\ntwo\n");
  std::vector<std::int64_t> delivered;
  SearchControl control;
  // The same control serves both searches, so the numbers from the two steps collect in one list.
  control.deliver = [&](ResultStore&& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) delivered.push_back(lines.file_line(i));
  };
  // The lambda's scope closes the file before the stream below opens it for writing.
  AppendedOutcome first = [&] {
    platform::ReadOnlyFile file = OpenFileToSearch(log.path());
    return SearchAppendedLines(file, u"error", false, Encoding::Default, {}, control);
  }();
  EXPECT_EQ(first.next.line, 3);
  // 5 + 10 + 4 bytes, up to and including the third line feed.
  EXPECT_EQ(first.next.offset, 19u);
  std::ofstream(log.path(), std::ios::binary | std::ios::app) << "three\nERROR four\nfive";
  platform::ReadOnlyFile file = OpenFileToSearch(log.path());
  AppendedOutcome second =
      SearchAppendedLines(file, u"error", false, Encoding::Default, first.next, control);
  EXPECT_EQ(second.found.found, 1u);
  EXPECT_EQ(second.next.line, 5);
  // The append adds 6 + 11 finished bytes to the 19 before. "five" has no line feed yet, so the
  // next start stays in front of it.
  EXPECT_EQ(second.next.offset, 36u);
  EXPECT_EQ(delivered, (std::vector<std::int64_t>{1, 4}));
}

TEST(AppendedSearchTest, NothingNewLeavesTheStartWhereItWas) {
  ScratchFile log("error\nerr");
  platform::ReadOnlyFile file = OpenFileToSearch(log.path());
  const LinePlace from{1, 6};
  AppendedOutcome again = SearchAppendedLines(file, u"err", false, Encoding::Default, from);
  EXPECT_EQ(again.found.found, 0u);
  EXPECT_EQ(again.next.line, 1);
  EXPECT_EQ(again.next.offset, 6u);
}

TEST(AppendedSearchTest, AFileShorterThanTheStartGivesNothing) {
  ScratchFile log("error\n");
  platform::ReadOnlyFile file = OpenFileToSearch(log.path());
  // The start lies far beyond the file's 6 bytes. Even the empty text, which matches any line,
  // finds nothing, and the place comes back unchanged.
  AppendedOutcome past = SearchAppendedLines(file, u"", false, Encoding::Default, {40, 900});
  EXPECT_EQ(past.found.found, 0u);
  EXPECT_EQ(past.next.line, 40);
  EXPECT_EQ(past.next.offset, 900u);
}

TEST(AppendedSearchTest, MatchLimitsOnAppendedLinesAreCountedAsTheSearchCountsThem) {
  // "(a+)+$" backtracks without end on a run of a's that ends otherwise.
  const std::string hard = std::string(40, 'a') + "!\n";
  ScratchFile log("");
  const Regex pattern(u"(a+)+$", true);
  std::uint64_t limit_hits = 0;
  LinePlace from;
  for (int burst = 0; burst < 3; ++burst) {
    // Each burst holds one line that matches and two that run into the match limit, hence 1 found
    // and 2 limit hits per step.
    std::ofstream(log.path(), std::ios::binary | std::ios::app) << "aaa\n" << hard << hard;
    platform::ReadOnlyFile file = OpenFileToSearch(log.path());
    AppendedOutcome step = SearchAppendedLinesMatching(file, pattern, Encoding::Default, from);
    EXPECT_EQ(step.found.found, 1u);
    EXPECT_EQ(step.found.limit_hits, 2u);
    limit_hits += step.found.limit_hits;
    from = step.next;
  }
  platform::ReadOnlyFile file = OpenFileToSearch(log.path());
  // Three bursts make 6 limit hits, and one search of the whole file must count the same.
  EXPECT_EQ(limit_hits, SearchLinesMatching(file, pattern, Encoding::Default).limit_hits);
}

TEST(AppendedSearchTest, IllFormedBytesFarBeforeTheStartAreNotSearchedAgain) {
  // Bytes before the start that would match, and that "UTF-8" rejects,
  // are not searched again: only a block's worth before it is looked at.
  std::string head = "error \xE9\n" + std::string(10000, 'x') + "\n";
  ScratchFile log(head + "error two\n");
  platform::ReadOnlyFile file = OpenFileToSearch(log.path());
  AppendedOutcome step =
      SearchAppendedLines(file, u"error", false, Encoding::Utf8, {2, head.size()});
  // The head's first line also contains "error"; searching it again would give two results instead
  // of one.
  ASSERT_EQ(step.found.found, 1u);
  EXPECT_EQ(step.found.lines.line(0), "error two");
  EXPECT_EQ(step.found.lines.file_line(0), 2);
  // Stays false although the file as a whole is not well-formed UTF-8.
  EXPECT_FALSE(step.found.read_failed);
}

}  // namespace
}  // namespace marvetta
