// The fast search against the reference line search: for every file below,
// every encoding, a table of search texts and both case modes, the fast
// search (in one part with large reads, and cut into several parts read in
// pieces smaller than a line) must give the same lines, file line numbers,
// count and mismatch flag. Files are built to hit the reader's block edges on
// purpose. The same holds for regular expressions: a table of patterns and
// random ones. Every comparison is made once more with the lines placed in
// the file wherever they may be, before and after their text is kept.
#include "core/search/fastsearch.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/search/longline.h"
#include "core/source/archives.h"
#include "core/text/utf.h"
#include "pattern_generator.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

constexpr std::size_t kBlock = 4096;

using TempFile = testing_support::ScratchFile;

// "ANSI" is the very decoder of "Default", and "UTF-7" always goes to the
// reference: both are checked with fewer texts.
const Encoding kEncodings[] = {Encoding::Default, Encoding::Ascii, Encoding::Utf8,
                               Encoding::Utf16BE, Encoding::Utf16LE};
const Encoding kEncodingsWithFewerTexts[] = {Encoding::Ansi, Encoding::Utf7};

const char* NameOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::Default:
      return "Default";
    case Encoding::Ansi:
      return "ANSI";
    case Encoding::Ascii:
      return "ASCII";
    case Encoding::Utf7:
      return "UTF-7";
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Utf16BE:
      return "BigEndianUnicode";
    case Encoding::Utf16LE:
      return "Unicode";
  }
  return "?";
}

// Search texts: empty, ASCII with capitals and spaces, non-ASCII, the
// replacement character, a surrogate pair and its halves alone, line
// breaks (never found), a NUL.
const std::u16string kTexts[] = {
    u"",
    u"error",
    u"ERROR",
    u"e",
    u" ",
    u"rror  x",
    u"\u00e9",
    u"\u00c9rror",
    u"\u20ac",
    u"\uFFFD",
    u"\U0001F600",
    u"\xD83D",
    u"\xDE00",
    u"a\nb",
    u"\r",
    std::u16string(u"x\0y", 3),
    u"\uFEFF",
    u"\u0a00",
    u"line 7 ERROR: disk",
};
const std::u16string kFewerTexts[] = {u"", u"ERROR", u"\uFFFD"};

bool HasAsciiLetter(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  });
}

// The ways the fast search is run: one part with large reads; several parts
// read in pieces smaller than most lines (long lines make the buffer grow);
// and lines longer than 256 bytes read through in pieces of 64, as the
// longest lines are (a text cut by a seam of two pieces).
const FastSearchOptions kOptionSets[] = {
    {.read_size = std::size_t{1} << 20, .part_size = std::uint64_t{1} << 40, .threads = 1},
    {.read_size = 64, .part_size = 1, .threads = 3},
    {.read_size = 64, .part_size = 1, .threads = 2, .hold_bytes = 256},
};

// Whether the fast search may decide itself: for any file but an empty one
// (nothing to gain) and in any encoding but "UTF-7".
bool FastPathExpected(std::string_view bytes, Encoding encoding) {
  return !bytes.empty() && encoding != Encoding::Utf7;
}

void ExpectSameOutcome(const SearchOutcome& want, const SearchOutcome& got) {
  EXPECT_EQ(got.read_failed, want.read_failed);
  EXPECT_EQ(got.found, want.found);
  EXPECT_LE(got.long_lines, want.long_lines);  // as for limit_hits; equal for a text
  EXPECT_EQ(got.found, got.lines.size());
  ASSERT_EQ(got.lines.size(), want.lines.size());
  for (std::size_t i = 0; i < want.lines.size(); ++i) {
    ASSERT_EQ(got.lines.line(i), want.lines.line(i)) << "line " << i << " of the results";
    ASSERT_EQ(got.lines.file_line(i), want.lines.file_line(i))
        << "file line of line " << i << " of the results";
  }
}

// The fast search (`search(file, options, control)`) with every line it
// may place in the file placed, read back from the file and once kept.
template <typename Search>
void ComparePlaced(const TempFile& file, const SearchOutcome& want, Search search) {
  SCOPED_TRACE("lines placed in the file");
  auto opened = std::make_shared<platform::ReadOnlyFile>(OpenFileToSearch(file.path()));
  SearchControl control;
  control.place_in = opened;
  FastSearchOptions options = kOptionSets[1];
  options.placed_bytes = 1;
  SearchOutcome got = search(*opened, options, control);
  ExpectSameOutcome(want, got);
  EXPECT_EQ(got.lines.KeepText(), 0u);
  EXPECT_FALSE(got.lines.has_places());
  ExpectSameOutcome(want, got);
}

void Compare(const TempFile& file, bool fast_expected, Encoding encoding,
             const std::u16string& text, bool case_sensitive) {
  SCOPED_TRACE(::testing::Message()
               << NameOf(encoding) << (case_sensitive ? ", case-sensitive" : "") << ", text \""
               << Utf16ToUtf8(text) << "\" (" << text.size() << " units)");
  SearchOutcome want = SearchLinesReference(file.path(), text, case_sensitive, encoding);
  for (FastSearchOptions options : kOptionSets) {
    SCOPED_TRACE(::testing::Message()
                 << "read size " << options.read_size << ", " << options.threads << " threads");
    bool used_reference = false;
    options.used_reference = &used_reference;
    SearchOutcome got = SearchLinesFast(file.path(), text, case_sensitive, encoding, options);
    EXPECT_EQ(used_reference, !fast_expected);
    ExpectSameOutcome(want, got);
  }
  ComparePlaced(file, want,
                [&](platform::ReadOnlyFile& opened, const FastSearchOptions& options,
                    const SearchControl& control) {
                  return SearchLinesFast(opened, text, case_sensitive, encoding, options, control);
                });
}

void CompareEverywhere(std::string_view bytes) {
  TempFile file(bytes);
  auto compare_all = [&](Encoding encoding, std::span<const std::u16string> texts) {
    bool fast_expected = FastPathExpected(bytes, encoding);
    for (const std::u16string& text : texts) {
      Compare(file, fast_expected, encoding, text, true);
      // Folding changes nothing for a text without letters.
      if (HasAsciiLetter(text)) Compare(file, fast_expected, encoding, text, false);
      if (::testing::Test::HasFatalFailure()) return;
    }
  };
  for (Encoding encoding : kEncodings) compare_all(encoding, kTexts);
  for (Encoding encoding : kEncodingsWithFewerTexts) compare_all(encoding, kFewerTexts);
}

// ---- file builders ----

// Log-like lines: words, numbers, levels in several cases, some non-ASCII.
std::string LogLines(int count, std::string_view line_break, unsigned seed) {
  static const char* const kWords[] = {"alpha",
                                       "beta",
                                       "ERROR",
                                       "error",
                                       "Error",
                                       "eRRoR",
                                       "info",
                                       "WARN",
                                       "disk",
                                       "x",
                                       "y",
                                       "line",
                                       "7",
                                       "caf\xC3\xA9",
                                       "\xC3\x89rror",
                                       "\xE2\x82\xAC",
                                       "\xF0\x9F\x98\x80",
                                       "ERROR:",
                                       "  ",
                                       "x\0y"};
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < count; ++i) {
    int words = static_cast<int>(rng() % 12);
    for (int w = 0; w < words; ++w) {
      std::string_view word = kWords[rng() % std::size(kWords)];
      if (word == "x") word = std::string_view("x\0y", 3);
      out += word;
      out += ' ';
    }
    out += line_break;
  }
  return out;
}

// Log lines up to `offset`, then `piece` there; repeated for each pair, in
// order; then a few more lines.
std::string AtOffsets(std::initializer_list<std::pair<std::size_t, std::string_view>> places,
                      unsigned seed = 3) {
  std::string out;
  for (const auto& [offset, piece] : places) {
    if (out.size() < offset) {
      std::string filler = LogLines(static_cast<int>(offset / 20) + 2, "\n", seed++);
      out += filler.substr(0, offset - out.size());
    }
    out += piece;
  }
  return out + "\n" + LogLines(20, "\n", seed);
}

std::string Utf16Bytes(std::u16string_view text, bool big_endian) {
  std::string out;
  for (char16_t c : text) {
    char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

std::u16string LogText16(int count, std::u16string_view line_break, unsigned seed) {
  std::u16string text = Utf8ToUtf16(LogLines(count, "\n", seed));
  std::u16string out;
  std::mt19937 rng(seed);
  for (char16_t c : text) {
    if (c == u'\n') {
      out += line_break;
      // Now and then a lone surrogate or a byte-swapped break.
      if (rng() % 9 == 0) out += static_cast<char16_t>(0xD800 + rng() % 0x800);
      if (rng() % 13 == 0) out += u'\u0a00';
    } else {
      out += c;
    }
  }
  return out;
}

// Random bytes from pieces that stress every rule: breaks of all kinds,
// marks, well-formed and ill-formed UTF-8, NUL, the text searched for.
std::string RandomBytes(unsigned seed) {
  static const char* const kPieces[] = {"error",
                                        "ERROR",
                                        "Error ",
                                        "e",
                                        " ",
                                        "abc",
                                        "line 7 ERROR: disk",
                                        "\n",
                                        "\r",
                                        "\r\n",
                                        "\n\n",
                                        "\xEF\xBB\xBF",
                                        "\xFF\xFE",
                                        "\xFE\xFF",
                                        "\xC3\xA9",
                                        "\xC3\x89rror",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xEF\xBF\xBD",
                                        "\xE9",
                                        "\x80",
                                        "\xC3",
                                        "\xE2\x82",
                                        "\xF0\x9F\x98",
                                        "\xC0\x80",
                                        "\xED\xA0\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xFF",
                                        "+AGEA-",
                                        "x"};
  std::mt19937 rng(seed);
  std::string out;
  // Mostly clean text, so that many files pass as well-formed UTF-8; some
  // with long stretches without a line break.
  bool clean = seed % 2 == 0;
  std::size_t size = 1 + rng() % (3 * kBlock);
  while (out.size() < size) {
    std::size_t pick = rng() % std::size(kPieces);
    if (clean && pick >= 11 && pick != 13 && pick != 14 && pick != 16 && pick != 17) continue;
    if (seed % 3 == 0 && pick >= 7 && pick <= 10 && rng() % 8) continue;  // long lines
    out += kPieces[pick];
  }
  return out;
}

std::string RandomUtf16(unsigned seed) {
  std::mt19937 rng(seed);
  bool big_endian = seed % 2;
  static const std::u16string_view kBreaks[] = {u"\n", u"\r\n", u"\r", u"\n\n"};
  std::u16string text =
      LogText16(40 + static_cast<int>(rng() % 400), kBreaks[rng() % std::size(kBreaks)], seed);
  std::string bytes;
  if (rng() % 2) bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  bytes += Utf16Bytes(text, big_endian);
  if (rng() % 3 == 0) bytes += 'Z';  // an odd last byte
  return bytes;
}

// Two blocks of UTF-16 text ending with `tail`, then one byte more: a last
// block of a single byte, which the reader rejects.
std::string Utf16WithOneByteBlock(std::u16string_view tail, bool big_endian, bool marked) {
  std::string bytes = marked ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
  std::u16string text = LogText16(300, u"\n", 26);
  text.resize((2 * kBlock - bytes.size()) / 2 - tail.size());
  text += tail;
  return bytes + Utf16Bytes(text, big_endian) + "Q";
}

struct FileCase {
  const char* name;
  std::string (*make)();
};

std::string Repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const FileCase kFiles[] = {
    {"EmptyFile", [] { return std::string(); }},
    {"SingleByte", [] { return std::string("x"); }},
    {"OnlyTheUtf8Mark", [] { return std::string("\xEF\xBB\xBF"); }},
    {"OnlyTheLittleEndianMark", [] { return std::string("\xFF\xFE"); }},
    {"OnlyTheBigEndianMark", [] { return std::string("\xFE\xFF"); }},
    {"ACrCrLfB", [] { return std::string("a\r\r\nb"); }},
    {"CrOnlyBreaks", [] { return LogLines(400, "\r", 1); }},
    {"MixedBreaksAndEmptyLines",
     [] {
       return LogLines(60, "\n", 2) + "\n\n" + LogLines(60, "\r\n", 3) + "\r\n\r\n" +
              LogLines(60, "\r", 4) + "\r\r\n\n\r" + LogLines(60, "\n\r", 5);
     }},
    {"EndsWithCr", [] { return LogLines(50, "\n", 6) + "last error\r"; }},
    // Ill-formed bytes before and after the many lines found in one read
    // that have the rest of the read checked at once.
    {"IllFormedAmongLinesFoundThickAndFast",
     [] {
       std::string bytes;
       for (int i = 0; i < 100; ++i)
         bytes += "error " + std::to_string(i) + (i % 35 == 5 ? " \xE9\xC3 end\n" : "\n");
       return bytes;
     }},
    {"EndsWithCrLf", [] { return LogLines(50, "\n", 6) + "last error\r\n"; }},
    {"EndsWithoutALineBreak", [] { return LogLines(50, "\r\n", 7) + "last ERROR"; }},
    {"CrLfSplitByBlockEdges",
     [] {
       return AtOffsets({{kBlock - 1, "\r\n"}, {2 * kBlock - 1, "\r\n"}, {3 * kBlock - 2, "\r\n"}});
     }},
    {"CrAtTheEndOfABlock",
     [] {
       return AtOffsets({{kBlock - 1, "\r"}, {2 * kBlock - 1, "\rX"}});
     }},
    {"LinesLongerThanABlock",
     [] {
       return "start " + std::string(kBlock - 8, 'x') + "ERROR" + std::string(6000, 'y') + "\n" +
              LogLines(30, "\n", 8) + std::string(9000, 'z') + "\r" + std::string(5000, 'E') +
              "rror\n" + LogLines(10, "\n", 9);
     }},
    {"NulBytes",
     [] {
       return std::string("error\0ERROR\n\0\0\0\n\0\r\nx\0y error\0\n", 27) +
              LogLines(100, "\n", 10);
     }},
    {"Utf8MarkThenText", [] { return "\xEF\xBB\xBF" + LogLines(300, "\n", 11); }},
    {"Utf8MarkThenContinuationBytesOnly",
     [] {
       return "\xEF\xBB\xBF" + std::string(5000, '\x80') + "\nerror\r\n\x80\n" +
              LogLines(9, "\n", 25);
     }},
    {"Utf8MarkThenACutCharacter", [] { return std::string("\xEF\xBB\xBF\xE2\x82"); }},
    {"MarksOfOtherEncodings",
     [] {
       return "\xFF\xFE" + LogLines(100, "\n", 12) + "\xFE\xFF error\n\xEF\xBB\xBF" +
              LogLines(100, "\r\n", 13);
     }},
    {"CharactersCutByBlockEdges",
     [] {
       return AtOffsets({{kBlock - 1, "\xC3\xA9rror"},
                         {2 * kBlock - 2, "\xE2\x82\xAC error"},
                         {3 * kBlock - 3, "\xF0\x9F\x98\x80"},
                         {4 * kBlock - 1, "\xF0\x9F\x98\x80"},
                         {5 * kBlock - 2, "\xEF\xBF\xBD"}});
     }},
    {"IllFormedByteInTheFirstBlock",
     [] {
       std::string head = LogLines(300, "\n", 14).substr(0, kBlock);
       head[2000] = '\xE9';
       return head + LogLines(300, "\n", 15);
     }},
    {"IllFormedBytesAroundBlockEdges",
     [] {
       return AtOffsets({{kBlock - 1, "\xE9"},
                         {2 * kBlock, "\xE9"},
                         {3 * kBlock + 1, "\x80"},
                         {4 * kBlock - 2, "\xE2\x82"},
                         {5 * kBlock - 1, "\xF0\x9F\x98"},
                         {6 * kBlock + 3, "\xFF\xFF"}});
     }},
    {"IllFormedSequencesOfEveryKind",
     [] {
       return LogLines(40, "\n", 16) + "overlong \xC0\x80 error\nsurrogate \xED\xA0\x80 ERROR\n" +
              "too high \xF4\x90\x80\x80 Error\nlead \xF8\x88\x80\x80\x80 e\n" +
              "cut \xF0\x9F\x98\nlone \x80\xBF error\n\xE0\x80\x80\r" + LogLines(40, "\r\n", 17);
     }},
    {"ALineAcrossARejectedBlock",
     [] {
       return "head error " + std::string(3000, 'x') + "\xE9" + std::string(6000, 'x') +
              " tail ERROR\n" + LogLines(60, "\n", 18);
     }},
    {"ReplacementCharactersWrittenAndMadeUp",
     [] {
       return Repeat("a\xEF\xBF\xBD error\nb\xE9 ERROR\n\xEF\xBF\xBD\n\xE9\n", 40) +
              LogLines(50, "\n", 19);
     }},
    {"CapitalsAndNonAsciiLetters",
     [] {
       return std::string(
                  "ERROR\nError\nerror\n\xC3\x89RROR\n\xC3\xA9rror\nerr\xC3\x96r\n \xC3\x89 \n") +
              " \xC3\xA9 \n[ERROR]\n{error}\n@ERROR`\n";
     }},
    {"Utf7Text",
     [] { return std::string("Hi Mom -+Jjo--!\n+AGEAYgBj-\nerror +ZeVnLIqe-\n+AGE\nERROR+-x\n"); }},
    {"Utf16LittleEndianWithItsMark",
     [] { return "\xFF\xFE" + Utf16Bytes(LogText16(300, u"\n", 20), false); }},
    {"Utf16BigEndianWithItsMark",
     [] { return "\xFE\xFF" + Utf16Bytes(LogText16(300, u"\r\n", 21), true); }},
    {"Utf16WithoutMarkOfOddLength",
     [] { return Utf16Bytes(LogText16(200, u"\r", 22), false) + "Q"; }},
    {"Utf16OneByteMoreThanAMultipleOfTheBlock",
     [] {
       std::string bytes = "\xFF\xFE" + Utf16Bytes(LogText16(400, u"\n", 23), false);
       bytes.resize(2 * kBlock + 1, 'A');
       return bytes;
     }},
    {"Utf16OneByteBlockAfterCrLf", [] { return Utf16WithOneByteBlock(u"error\r\n", false, true); }},
    {"Utf16OneByteBlockAfterLf", [] { return Utf16WithOneByteBlock(u"\r\n\n", true, true); }},
    {"Utf16OneByteBlockAfterCr", [] { return Utf16WithOneByteBlock(u"ERROR\r", false, false); }},
    {"Utf16OneByteBlockInALine", [] { return Utf16WithOneByteBlock(u"\nerror", true, false); }},
    {"Utf16MarkAndOneByte",
     [] {
       return std::string(
           "\xFF\xFE"
           "A");
     }},
    {"Utf16OddLengthThreeBytesPastABlock",
     [] {
       std::string bytes = Utf16Bytes(LogText16(400, u"\n", 24), true);
       bytes.resize(kBlock + 3, '\0');
       return bytes;
     }},
    {"Utf16CrLfSplitByABlockEdge",
     [] {
       // Mark at 0, so the CR is the block's last unit and the LF the next's first.
       std::u16string text(kBlock / 2 - 2, u'e');
       text += u"\r\nERROR\r\n";
       text += std::u16string(kBlock / 2 - 1, u'r');
       text += u"\r";
       return "\xFF\xFE" + Utf16Bytes(text + u"\nerror", false);
     }},
    {"Utf16SurrogatesSplitByBlockEdges",
     [] {
       std::u16string text(kBlock / 2 - 1, u'x');
       text += u"\U0001F600 error \xDC00\xD800\n";
       text += std::u16string(kBlock / 2 - 8, u'y');
       text += u"\xD83D";
       return Utf16Bytes(text + u"\xDE00 ERROR", false);
     }},
};

class FastSearchFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FastSearchFileTest, GivesTheReferenceResults) { CompareEverywhere(GetParam().make()); }

// A compressed copy of each file, which no count has decompressed, is
// searched as it is decompressed, in stretches of a line or of a few
// blocks, and gives the plain file's reference results: the stretches end
// after line feeds, and the data's end (a last line without a break,
// UTF-16's odd byte and one-byte last block) is the whole text's.
TEST_P(FastSearchFileTest, ACompressedCopyGivesThePlainFilesResults) {
  const std::string bytes = GetParam().make();
  TempFile plain(bytes);
  const Regex pattern(u"e[r]+o", false);
  for (Compression format : {Compression::kGzip, Compression::kZstd}) {
    TempFile packed(test::Compress(format, bytes, 3001));
    for (Encoding encoding : kEncodings) {
      for (const auto& [text, case_sensitive] :
           {std::pair<std::u16string, bool>{u"", true}, {u"ERROR", true}, {u"error", false},
            {u"\uFFFD", true}}) {
        const SearchOutcome want = SearchLinesReference(plain.path(), text, case_sensitive, encoding);
        // Lines longer than 1 KiB are too long for the first.
        for (const FastSearchOptions& options :
             {FastSearchOptions{.read_size = 64,
                                .part_size = 1,
                                .threads = 3,
                                .hold_bytes = 256,
                                .archive_stretch = 64},
              FastSearchOptions{.threads = 2, .archive_stretch = 3 * kBlock}}) {
          SCOPED_TRACE(::testing::Message()
                       << CompressionName(format) << ", " << NameOf(encoding) << ", text \""
                       << Utf16ToUtf8(text) << "\", stretches of " << options.archive_stretch);
          const SearchOutcome got =
              SearchLinesFast(packed.path(), text, case_sensitive, encoding, options);
          ExpectSameOutcome(want, got);
          if (!bytes.empty() && !HasFatalFailure()) {
            ASSERT_TRUE(got.archive);
            EXPECT_EQ(got.archive->end(), ArchiveEnd::kWhole);
          }
        }
      }
      SCOPED_TRACE(::testing::Message() << CompressionName(format) << ", " << NameOf(encoding)
                                        << ", pattern " << pattern.pattern());
      ExpectSameOutcome(SearchLinesMatchingReference(plain.path(), pattern, encoding),
                        SearchLinesMatchingFast(packed.path(), pattern, encoding,
                                                {.threads = 2, .archive_stretch = 64}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FastSearchFileTest, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

class FastSearchRandomTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(FastSearchRandomTest, RandomBytesGiveTheReferenceResults) {
  CompareEverywhere(RandomBytes(GetParam()));
}

TEST_P(FastSearchRandomTest, RandomUtf16GivesTheReferenceResults) {
  CompareEverywhere(RandomUtf16(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, FastSearchRandomTest, ::testing::Range(1u, 9u));

TEST(FastSearchTest, CaselessSearchOfDecodedLinesFoldsTheEndsOfTheAlphabet) {
  // U+FFFD in the text: the bytes cannot show it, so each line is decoded
  // and the text looked for in it, folding "A" and "Z" like every capital.
  TempFile file(
      "Z\xFF"
      "A\n"
      "z\xFF"
      "a\n"
      "Y\xFF"
      "B\n");
  const std::u16string text =
      u"z\uFFFD"
      u"a";
  for (Encoding encoding : {Encoding::Default, Encoding::Ansi, Encoding::Ascii}) {
    SCOPED_TRACE(NameOf(encoding));
    SearchOutcome got = SearchLinesFast(file.path(), text, false, encoding);
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines.line(0),
              "Z\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(got.lines.line(1),
              "z\xEF\xBF\xBD"
              "a");
    ExpectSameOutcome(SearchLinesReference(file.path(), text, false, encoding), got);
  }
}

#ifndef _WIN32  // the address-space limit below is POSIX's
// Whether this build's memory use can be held by a limit on the address
// space: the address and thread sanitizers reserve terabytes up front.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceLimitWorks = false;
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Searches in a process that may grow by only `headroom` more bytes, and
// ends it printing "failed" or "clean" and each line found as
// <file line:text>, a line kept cut as <file line:N bytes cut>, N being
// the bytes kept before the mark.
// With `placed`, every line that may be is placed in the file.
[[noreturn]] void SearchWithLittleMemory(const std::string& path, std::u16string_view text,
                                         std::uint64_t headroom, bool placed = false) {
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t limit = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit address_space{limit, limit};
  if (::setrlimit(RLIMIT_AS, &address_space) != 0) std::_Exit(2);
  auto file = std::make_shared<platform::ReadOnlyFile>(OpenFileToSearch(path));
  SearchControl control;
  if (placed) control.place_in = file;
  const SearchOutcome got = SearchLinesFast(*file, text, false, Encoding::Default,
                                            {.threads = 1, .placed_bytes = 1}, control);
  std::string printed = got.read_failed ? "failed " : "clean ";
  for (std::size_t i = 0; i < got.lines.size(); ++i) {
    std::string line = got.lines.line(i);
    if (line.ends_with(kCutMark))
      line = std::to_string(line.size() - kCutMark.size()) + " bytes cut";
    printed += "<" + std::to_string(got.lines.file_line(i)) + ":" + line + ">";
  }
  std::fprintf(stderr, "%s\n", printed.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(FastSearchDeathTest, ALineLongerThanMemoryIsSearchedToItsEndAndKeptCut) {
  if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "a sanitizer reserves the address space";
  // A line of 512 MiB (a hole in the file: NULs that take no disk) between
  // two short ones, its last bytes "needle", searched with 128 MiB to
  // spare: the line is read through, found when it holds the text, and
  // kept as its first 4 MiB; the lines after it are searched too.
  constexpr std::uint64_t kLong = std::uint64_t{512} << 20;
  TempFile file("before\n");
  std::filesystem::resize_file(file.path(), 7 + kLong - 6);
  std::ofstream(file.path(), std::ios::binary | std::ios::app) << "needle\nafter\r\nlast";
  constexpr std::uint64_t kHeadroom = std::uint64_t{128} << 20;
  const std::string cut = "<1:" + std::to_string(kLongLineBytes) + " bytes cut>";
  EXPECT_EXIT(SearchWithLittleMemory(file.path(), u"", kHeadroom), ::testing::ExitedWithCode(0),
              "clean <0:before>" + cut + "<2:after><3:last>\n");
  EXPECT_EXIT(SearchWithLittleMemory(file.path(), u"AFTER", kHeadroom),
              ::testing::ExitedWithCode(0), "clean <2:after>\n");
  EXPECT_EXIT(SearchWithLittleMemory(file.path(), u"NEEDLE", kHeadroom),
              ::testing::ExitedWithCode(0), "clean " + cut + "\n");
  // Lines placed in the file around the long one, read back from it.
  EXPECT_EXIT(SearchWithLittleMemory(file.path(), u"", kHeadroom, true),
              ::testing::ExitedWithCode(0), "clean <0:before>" + cut + "<2:after><3:last>\n");
}
#endif

TEST(FastSearchTest, FailsToOpenAsTheReferenceDoes) {
  std::string missing =
      (std::filesystem::path(::testing::TempDir()) / "marvetta-no-such.log").string();
  for (const std::string& path : {missing, std::string(::testing::TempDir())}) {
    std::string want, got;
    try {
      SearchLinesReference(path, u"error", false, Encoding::Default);
    } catch (const std::runtime_error& error) {
      want = error.what();
    }
    try {
      SearchLinesFast(path, u"error", false, Encoding::Default);
    } catch (const std::runtime_error& error) {
      got = error.what();
    }
    EXPECT_FALSE(want.empty()) << path;
    EXPECT_EQ(got, want);
  }
}

TEST(FastSearchTest, AFileWhoseSizeSaysNothingIsReadToItsEnd) {
  // Files under /proc have size 0 and yet hold text.
  const std::string path = "/proc/version";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  bool used_reference = false;
  SearchOutcome got =
      SearchLinesFast(path, u"", false, Encoding::Default, {.used_reference = &used_reference});
  EXPECT_TRUE(used_reference);
  EXPECT_GE(got.lines.size(), 1u);
  ExpectSameOutcome(SearchLinesReference(path, u"", false, Encoding::Default), got);
}

TEST(FastSearchTest, ABigCleanFileIsSearchedInPartsWithoutTheReference) {
  // Enough data for several parts at the default read size; the reference
  // would give the same, and the fast path must not hand it over.
  std::string bytes = Repeat(LogLines(2000, "\n", 30), 8);
  TempFile file(bytes);
  for (Encoding encoding : {Encoding::Default, Encoding::Utf8, Encoding::Ascii}) {
    bool used_reference = true;
    FastSearchOptions options{
        .part_size = 1 << 16, .threads = 4, .used_reference = &used_reference};
    SearchOutcome got = SearchLinesFast(file.path(), u"ERROR", true, encoding, options);
    EXPECT_FALSE(used_reference);
    ExpectSameOutcome(SearchLinesReference(file.path(), u"ERROR", true, encoding), got);
  }
}

// ---- regular expressions ----

// Patterns chosen for the files above: empty lines, the literal prefilter
// (one literal, several, none, counted repeats), characters the decoders
// make up, lone surrogates, a NUL, a mark inside the text.
const std::u16string kPatterns[] = {
    u"",
    u"^$",
    u"error",
    u"(error|warn)",
    u"e.*R",
    u"^.{3}$",
    u"\\x{FFFD}",
    u"[^\\x00-\\x7F]",
    u"\\p{L}{4}",
    u"\U0001F600",
    u"disk|x\\x{0}y",
    u"^\\s*$",
    u"\\x{FEFF}",
    u"rror\\b",
    u"\\x{a00}",
    // Counted repeats after a literal: "error" holds "er{1,3}or" but not
    // "eror".
    u"er{1,3}or",
    u"er{1,}or",
    u"(?:rr){1,2}or",
    u"e(?:r|R){1,3}or",
};

void ComparePattern(const TempFile& file, bool fast_expected, Encoding encoding,
                    const std::u16string& pattern, bool case_sensitive) {
  SCOPED_TRACE(::testing::Message()
               << NameOf(encoding) << (case_sensitive ? ", case-sensitive" : "") << ", pattern \""
               << Utf16ToUtf8(pattern) << "\"");
  const Regex regex(pattern, case_sensitive);
  SearchOutcome want = SearchLinesMatchingReference(file.path(), regex, encoding);
  for (FastSearchOptions options : kOptionSets) {
    SCOPED_TRACE(::testing::Message()
                 << "read size " << options.read_size << ", " << options.threads << " threads");
    bool used_reference = false;
    options.used_reference = &used_reference;
    SearchOutcome got = SearchLinesMatchingFast(file.path(), regex, encoding, options);
    EXPECT_EQ(used_reference, !fast_expected);
    ExpectSameOutcome(want, got);
    // Lines the prefilter skips are never given to the pattern.
    EXPECT_LE(got.limit_hits, want.limit_hits);
    // Only counting finds as many.
    SearchControl count_only;
    count_only.count_only = true;
    SearchOutcome counted =
        SearchLinesMatchingFast(file.path(), regex, encoding, options, count_only);
    EXPECT_EQ(counted.found, want.lines.size());
    EXPECT_TRUE(counted.lines.empty());
  }
  ComparePlaced(file, want,
                [&](platform::ReadOnlyFile& opened, const FastSearchOptions& options,
                    const SearchControl& control) {
                  return SearchLinesMatchingFast(opened, regex, encoding, options, control);
                });
}

void ComparePatternsEverywhere(std::string_view bytes, unsigned seed) {
  TempFile file(bytes);
  std::vector<std::u16string> patterns(std::begin(kPatterns), std::end(kPatterns));
  testing_support::PatternGenerator generator(seed);
  for (int i = 0; i < 10; ++i) patterns.push_back(generator.Next());
  auto compare_all = [&](Encoding encoding, std::span<const std::u16string> some) {
    bool fast_expected = FastPathExpected(bytes, encoding);
    for (const std::u16string& pattern : some) {
      for (bool case_sensitive : {true, false})
        ComparePattern(file, fast_expected, encoding, pattern, case_sensitive);
      if (::testing::Test::HasFatalFailure()) return;
    }
  };
  for (Encoding encoding : kEncodings) compare_all(encoding, patterns);
  for (Encoding encoding : kEncodingsWithFewerTexts)
    compare_all(encoding, std::span(patterns).subspan(0, 4));
}

TEST_P(FastSearchFileTest, PatternsGiveTheReferenceResults) {
  ComparePatternsEverywhere(GetParam().make(),
                            static_cast<unsigned>(std::hash<std::string>{}(GetParam().name)));
}

TEST_P(FastSearchRandomTest, RandomPatternsOnRandomBytesGiveTheReferenceResults) {
  ComparePatternsEverywhere(RandomBytes(GetParam()), GetParam());
}

TEST_P(FastSearchRandomTest, RandomPatternsOnRandomUtf16GiveTheReferenceResults) {
  ComparePatternsEverywhere(RandomUtf16(GetParam()), GetParam() + 100);
}

TEST(FastSearchTest, ALineThatReachesTheMatchLimitIsNoResultAndTheSearchGoesOn) {
  // Lines where "(a+)+$" backtracks without end, among lines it matches.
  const std::string hard = std::string(40, 'a') + "!\n";
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += "aaa\n" + hard + "error aa\n";
  TempFile file(bytes);
  const Regex regex(u"(a+)+$", true);
  SearchOutcome want = SearchLinesMatchingReference(file.path(), regex, Encoding::Default);
  SearchOutcome got = SearchLinesMatchingFast(file.path(), regex, Encoding::Default);
  ASSERT_EQ(got.lines.size(), 6u);
  EXPECT_EQ(got.lines.line(0), "aaa");
  EXPECT_EQ(got.lines.line(1), "error aa");
  EXPECT_EQ(got.limit_hits, 3u);
  ExpectSameOutcome(want, got);
  EXPECT_EQ(want.limit_hits, 3u);
}

// ---- long lines ----

// A line longer than is held whole is read through in pieces: a text is
// found wherever a seam of two pieces cuts it, in every encoding and when
// the text is looked for in the decoded line, and the line's break is
// found wherever it falls.
TEST(FastSearchTest, ATextCutByASeamOfALongLineIsFound) {
  struct Case {
    Encoding encoding;
    std::u16string text;
    std::string needle;  // what the line holds
  };
  const Case cases[] = {
      {Encoding::Default, u"NEEDLE", "needle"},
      {Encoding::Utf8, u"needle", "needle"},
      {Encoding::Ascii, u"needle", "needle"},
      {Encoding::Utf16LE, u"needle", "needle"},
      {Encoding::Utf16BE, u"Needle", "needle"},
      {Encoding::Default, u"e\uFFFDn", "e\xFFn"},  // "\xFF" is U+FFFD: decoded lines
      {Encoding::Default, u"\u00e9dl",
       "n\xC3\xA9"
       "dle"},  // a character cut by a seam
  };
  const FastSearchOptions options{
      .read_size = 64, .part_size = std::uint64_t{1} << 40, .threads = 1, .hold_bytes = 128};
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < 200; at += 3) {
      SCOPED_TRACE(::testing::Message()
                   << NameOf(c.encoding) << ", text \"" << Utf16ToUtf8(c.text) << "\" at " << at);
      const std::string line = std::string(at, 'a') + c.needle + std::string(300 - at, 'b');
      std::string bytes = "short\n" + line + "\r\n" + line + "\rafter\n";
      if (c.encoding == Encoding::Utf16LE || c.encoding == Encoding::Utf16BE)
        bytes = Utf16Bytes(Utf8ToUtf16(bytes), c.encoding == Encoding::Utf16BE);
      TempFile file(bytes);
      const SearchOutcome want = SearchLinesReference(file.path(), c.text, false, c.encoding);
      const SearchOutcome got = SearchLinesFast(file.path(), c.text, false, c.encoding, options);
      ASSERT_EQ(want.found, 2u);
      ExpectSameOutcome(want, got);
    }
  }
}

// "UTF-8": a long line read through in pieces is checked for ill-formed
// bytes piece by piece, a character cut by a seam being checked whole: a
// well-formed line is the fast search's, a line with an ill-formed sequence
// (in it, or cut short at its end) the reference's.
TEST(FastSearchTest, ALongLineOfUtf8IsCheckedAcrossTheSeamsOfItsPieces) {
  bool used_reference = false;
  const FastSearchOptions options{.read_size = 64,
                                  .part_size = std::uint64_t{1} << 40,
                                  .threads = 1,
                                  .hold_bytes = 128,
                                  .used_reference = &used_reference};
  for (std::size_t at = 0; at < 150; ++at) {
    SCOPED_TRACE(::testing::Message() << "characters at " << at);
    const std::string head(at, 'a');
    TempFile clean("short\n" + head + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" +
                   std::string(200, 'b') + "\nend\n");
    SearchOutcome got = SearchLinesFast(clean.path(), u"\u20ac", true, Encoding::Utf8, options);
    EXPECT_FALSE(used_reference);
    ExpectSameOutcome(SearchLinesReference(clean.path(), u"\u20ac", true, Encoding::Utf8), got);
    for (const std::string& tail : {"\xE2\x82" + std::string(200, 'b'), std::string("\xE2\x82")}) {
      TempFile ill(head + std::string(200, 'b') + tail + "\nend\n");
      const SearchOutcome want = SearchLinesReference(ill.path(), u"b", true, Encoding::Utf8);
      EXPECT_TRUE(want.read_failed);
      ExpectSameOutcome(want, SearchLinesFast(ill.path(), u"b", true, Encoding::Utf8, options));
    }
  }
}

// Lines around the cap: a text is found anywhere in them, a pattern sees
// their first kLongLineBytes bytes only, and a line found is kept cut there
// (before a character the cut would split) with the mark.
struct LongLineCase {
  const char* name;
  std::string (*line)();  // UTF-8; followed by a short line "short x"
  Encoding encoding;
  std::u16string query;
  bool regex;
  std::uint64_t found;       // lines found
  std::string (*kept)();     // the first line found, as kept; null: none
  std::uint64_t long_lines;  // the outcome's
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

std::string Cut(std::string line, std::size_t at) {
  return line.substr(0, at) + std::string(kCutMark);
}

std::string AtCap() { return std::string(kLongLineBytes, 'a'); }
std::string PastCap() { return AtCap() + "bc x"; }
// A two-byte character across the cap.
std::string SplitAtCap() { return "z" + Repeat("\xC3\xA9", kLongLineBytes / 2) + " x"; }
std::string PastCapCut() { return Cut(PastCap(), kLongLineBytes); }
std::string SplitAtCapCut() { return Cut(SplitAtCap(), kLongLineBytes - 1); }

const LongLineCase kLongLineCases[] = {
    {"a text past the cap is found, the line kept cut", PastCap, Encoding::Default, u"BC", false, 1,
     PastCapCut, 1},
    {"a line of exactly the cap is whole", AtCap, Encoding::Default, u"aa", false, 1, AtCap, 0},
    {"a line one byte past the cap is cut", [] { return AtCap() + "b"; }, Encoding::Default, u"aa",
     false, 1, [] { return Cut(AtCap() + "b", kLongLineBytes); }, 1},
    {"only counting, a text keeps nothing cut", PastCap, Encoding::Default, u"bc", false, 1,
     nullptr, 0},
    {"a pattern past the cap finds nothing there", PastCap, Encoding::Default, u"bc", true, 0,
     nullptr, 1},
    {"a decided pattern past the cap finds nothing there", PastCap, Encoding::Default, u"bc|zz",
     true, 0, nullptr, 1},
    {"a pattern in the first part finds the line", PastCap, Encoding::Default, u"^a+", true, 1,
     PastCapCut, 1},
    {"the end of the first part is the end to a pattern", PastCap, Encoding::Default, u"a$", true,
     1, PastCapCut, 1},
    {"a character the cut would split is left out", SplitAtCap, Encoding::Default, u" x", false, 2,
     SplitAtCapCut, 1},
    {"a pattern sees no half character", SplitAtCap, Encoding::Utf8, u"\\x{e9}$", true, 1,
     SplitAtCapCut, 1},
    // "UTF-8" with an ill-formed byte: the reader's blocks are followed on
    // the bytes (its first block is lost), and the pattern sees the start.
    {"ill-formed UTF-8: a pattern past the cap", [] { return "\xFF" + AtCap() + AtCap() + "bc"; },
     Encoding::Utf8, u"c$", true, 0, nullptr, 1},
    {"UTF-16: a text past the cap", PastCap, Encoding::Utf16LE, u"bc x", false, 1, PastCapCut, 1},
    {"UTF-16: a pattern past the cap", PastCap, Encoding::Utf16BE, u"x$", true, 1,
     [] { return std::string("short x"); }, 1},
};

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, IsSearchedAsTheReferenceSearchesIt) {
  const LongLineCase& c = GetParam();
  std::string bytes = c.line() + "\nshort x\n";
  const bool wide = c.encoding == Encoding::Utf16LE || c.encoding == Encoding::Utf16BE;
  if (wide) bytes = Utf16Bytes(Utf8ToUtf16(bytes), c.encoding == Encoding::Utf16BE);
  TempFile file(bytes);
  SearchControl control;
  control.count_only = std::string_view(c.name).starts_with("only counting");
  std::optional<Regex> regex;
  if (c.regex) regex.emplace(c.query, false);
  auto search = [&](bool reference, const FastSearchOptions& options) {
    if (regex)
      return reference ? SearchLinesMatchingReference(file.path(), *regex, c.encoding, control)
                       : SearchLinesMatchingFast(file.path(), *regex, c.encoding, options, control);
    return reference ? SearchLinesReference(file.path(), c.query, false, c.encoding, control)
                     : SearchLinesFast(file.path(), c.query, false, c.encoding, options, control);
  };
  const SearchOutcome want = search(true, {});
  EXPECT_EQ(want.found, c.found);
  EXPECT_EQ(want.long_lines, c.long_lines);
  if (c.kept) {
    ASSERT_FALSE(want.lines.empty());
    EXPECT_TRUE(want.lines.line(0) == c.kept()) << "kept " << want.lines.line(0).size() << " bytes";
  }
  // Held whole, and read through in pieces from 1 MiB on.
  for (std::size_t hold : {std::size_t{16} << 20, std::size_t{1} << 20}) {
    SCOPED_TRACE(::testing::Message() << "held up to " << hold << " bytes");
    const SearchOutcome got = search(false, {.read_size = 1 << 16, .hold_bytes = hold});
    if (control.count_only)
      EXPECT_EQ(got.found, want.found);
    else
      ExpectSameOutcome(want, got);
    EXPECT_EQ(got.long_lines, want.long_lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LongLineTest, ::testing::ValuesIn(kLongLineCases));

}  // namespace
}  // namespace marvetta
