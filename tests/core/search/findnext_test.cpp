// Find next and previous against the reference: from every line of files
// built to stress line breaks, marks, ill-formed bytes and long lines, in
// every encoding, both directions, FindNextLine (with windows and parts far
// smaller than the files, so that every seam is crossed) must step to the
// line that NextResultLine picks from SearchLinesReference's results.
#include "core/search/findnext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/search/regex.h"
#include "core/search/search.h"
#include "core/text/bytescan.h"
#include "core/text/utf.h"
#include "search_test_support.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// The test that checks for the whole-file fallback copies this constant and sets used_whole_search
// in the copy, because that pointer must refer to a flag of its own.
const FindNextOptions kSmall = {
    .search = {.read_size = 64, .part_size = 40, .threads = 2},
    .first_window = 16,
    .max_window = 64,
};

// Byte files from pieces: breaks of every kind, the texts looked for, a
// UTF-8 mark, well-formed and ill-formed UTF-8, a NUL.
std::string RandomLog(unsigned seed, int pieces) {
  // The second "\n" doubles the weight of the plain break. Pieces also join into new cases: "\r"
  // followed by "\n" makes one more CRLF. A lone \xE9 opens a three-byte sequence, and no piece
  // begins with a continuation byte, so it stays ill-formed wherever it lands.
  static const char* const kPieces[] = {"error",
                                        "ERROR",
                                        "fine",
                                        "x",
                                        " ",
                                        "\n",
                                        "\n",
                                        "\r",
                                        "\r\n",
                                        "\n\n",
                                        "\xC3\xA9",
                                        "\xE9",
                                        "\xEF\xBB\xBF",
                                        std::string_view("a\0b", 3).data()};
  // The standard fixes the output of mt19937, and the plain modulo below avoids library-dependent
  // distributions, so a seed gives the same file on each platform and a failure can be repeated.
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < pieces; ++i) {
    const char* piece = kPieces[rng() % std::size(kPieces)];
    // Building a string from a char pointer stops at the NUL and would give just "a", so this
    // piece is recognised by its pointer and rebuilt with its length. The index 13 must follow the
    // entry if the table changes.
    out += piece == kPieces[13] ? std::string("a\0b", 3) : std::string(piece);
  }
  return out;
}

// The mark is added as the character U+FEFF before conversion, so it takes the byte order of the
// text: FF FE for little-endian, FE FF for big-endian.
std::string Utf16Of(std::u16string_view text, bool big_endian, bool mark) {
  std::u16string all = mark ? u"\uFEFF" : u"";
  all += text;
  return big_endian ? testing_support::Utf16BeBytes(all) : testing_support::Utf16LeBytes(all);
}

// In big-endian order U+4E0A and a line feed are 4E 0A 00 0A: two 0x0A bytes but one line break.
// In little-endian order U+0A00 is 00 0A, the very bytes of a big-endian line feed. A search for
// single bytes, or for the wrong order, miscounts the lines here.
const std::u16string kLineFeedBytes16 =
    u"\u4E0A error\n\u4E0A\n\u0A00\u0D0A\r\nfine \u4E0A\n\nERROR \u0A00\n\u4E0A";

// The contents are raw bytes without an encoding, since the tests read each file in several
// encodings, including ones it was not written in.
struct FileCase {
  const char* name;
  std::string bytes;
};

std::vector<FileCase> Files() {
  // Lines end at line feeds alone, so this text has six: the lone \r leaves "ERROR" and the
  // "error" after it on one line.
  const std::u16string text16 =
      Utf8ToUtf16("error one\r\nfine\n\nERROR\rx\xC3\xA9 error\n\xE2\x82\xAC\nlast error");
  return {
      {"random_breaks_and_bytes", RandomLog(1, 120)},
      {"random_without_ill_formed_bytes",
       [] {
         // With each \xE9 gone, what remains is well-formed UTF-8, so the check that UTF-8 does
         // without the whole search applies to a random file too.
         std::string s = RandomLog(2, 120);
         std::erase(s, '\xE9');
         return s;
       }()},
      {"ends_with_a_line_feed", "error\nfine\nerror\n"},
      {"one_match_only", "a\nb\nerror c\nd\ne\n"},
      {"no_match", "a\nb\nc"},
      {"a_line_longer_than_every_window", "x\n" + std::string(300, 'y') + " error\nz\nerror"},
      {"utf16le_with_mark", Utf16Of(text16, false, true)},
      {"utf16be_with_mark_and_an_odd_byte", Utf16Of(text16, true, true) + "Q"},
      {"utf16le_without_mark", Utf16Of(text16, false, false)},
      // U+4E0A holds a 0x0A byte in both orders, U+0A00 and U+0D0A in one.
      {"utf16be_with_characters_holding_line_feed_bytes", Utf16Of(kLineFeedBytes16, true, true)},
      {"utf16le_with_characters_holding_line_feed_bytes", Utf16Of(kLineFeedBytes16, false, true)},
  };
}

// The places of every line of `bytes` as `encoding` counts them.
std::vector<LinePlace> Places(const std::string& bytes, Encoding encoding) {
  const bool wide = encoding == Encoding::Utf16BE || encoding == Encoding::Utf16LE;
  // An empty mark matches any file and has size 0, so an encoding without one starts its first
  // line at offset 0.
  const std::string_view mark = DecoderFor(encoding).ByteOrderMark();
  std::uint64_t begin = std::string_view(bytes).starts_with(mark) ? mark.size() : 0;
  std::vector<LinePlace> places = {{0, begin}};
  // The lengths are given because a string built from "\0\n" alone would end at its first byte.
  const std::string lf =
      wide ? (encoding == Encoding::Utf16BE ? std::string("\0\n", 2) : std::string("\n\0", 2))
           : std::string("\n");
  // Stepping by the size of a line feed from the end of the mark tests whole UTF-16 units, never a
  // pair that straddles two characters, and leaves out an odd last byte. A break at the very end
  // still opens an empty last line: "error\nfine\nerror\n" gives offsets 0, 6, 11 and 17.
  for (std::uint64_t at = begin; at + lf.size() <= bytes.size(); at += lf.size())
    if (bytes.compare(at, lf.size(), lf) == 0)
      places.push_back({static_cast<std::int64_t>(places.size()), at + lf.size()});
  return places;
}

const Encoding kEncodings[] = {Encoding::Default, Encoding::Ascii,   Encoding::Utf8,
                               Encoding::Utf16LE, Encoding::Utf16BE, Encoding::Utf7};

// Holds plain texts in one test and regular expression patterns in another.
struct TextCase {
  std::u16string text;
  bool case_sensitive;
};
const TextCase kTexts[] = {{u"error", false}, {u"ERROR", true}, {u"", false},
                           {u"\u00e9", true}, {u"\r", true},    {u"\u4E0A", true}};

TEST(FindNext, StepsToTheLineTheReferenceResultsGive) {
  for (const FileCase& file_case : Files()) {
    SCOPED_TRACE(file_case.name);
    ScratchFile file(file_case.bytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file_case.bytes.data());
    const bool well_formed = scan::IsWellFormedUtf8(bytes, bytes + file_case.bytes.size());
    for (Encoding encoding : kEncodings) {
      SCOPED_TRACE(::testing::Message() << "encoding " << static_cast<int>(encoding));
      const std::vector<LinePlace> places = Places(file_case.bytes, encoding);
      for (const TextCase& t : kTexts) {
        SCOPED_TRACE("text \"" + Utf16ToUtf8(t.text) + "\"");
        // One reference search serves all starting lines and both directions, as its results don't
        // depend on where the step begins.
        const SearchOutcome reference =
            SearchLinesReference(file.path(), t.text, t.case_sensitive, encoding);
        for (const LinePlace& from : places) {
          for (StepDirection direction : {StepDirection::kForward, StepDirection::kBackward}) {
            // A fresh flag for each call keeps a fallback in one step from being blamed on the
            // next.
            bool whole = false;
            FindNextOptions options = kSmall;
            options.used_whole_search = &whole;
            const auto got = FindNextLine(file.path(), t.text, t.case_sensitive, encoding, from,
                                          direction, options);
            const auto want = NextResultLine(reference.lines, from.line, direction);
            // This must be an ASSERT: the lines below dereference both optionals once `want` is
            // known to hold a value.
            ASSERT_EQ(got.has_value(), want.has_value())
                << "from line " << from.line
                << (direction == StepDirection::kForward ? " on" : " back");
            if (want) {
              EXPECT_EQ(got->line, want->line) << "from line " << from.line;
              EXPECT_EQ(got->wrapped, want->wrapped) << "from line " << from.line;
            }
            // Only "UTF-7", and "UTF-8" near ill-formed bytes, need the whole search.
            if (encoding != Encoding::Utf7 && (encoding != Encoding::Utf8 || well_formed)) {
              EXPECT_FALSE(whole);
            }
          }
        }
      }
    }
  }
}

// The same for regular expressions, against SearchLinesMatchingReference.
TEST(FindNext, StepsToTheLineTheReferenceMatchesGive) {
  // The anchors make the result depend on exact line edges, so a window seam mistaken for the
  // start or end of a line would show up as a false match.
  const TextCase patterns[] = {{u"err(or)?", false},
                               {u"^ERROR", true},
                               {u"\u4E0A$", true},
                               {u"^$", false},
                               {u"x|\u00e9", true}};
  for (const FileCase& file_case : Files()) {
    SCOPED_TRACE(file_case.name);
    ScratchFile file(file_case.bytes);
    for (Encoding encoding : kEncodings) {
      SCOPED_TRACE(::testing::Message() << "encoding " << static_cast<int>(encoding));
      const std::vector<LinePlace> places = Places(file_case.bytes, encoding);
      for (const TextCase& p : patterns) {
        SCOPED_TRACE("pattern \"" + Utf16ToUtf8(p.text) + "\"");
        const Regex pattern(p.text, p.case_sensitive);
        const SearchOutcome reference =
            SearchLinesMatchingReference(file.path(), pattern, encoding);
        for (const LinePlace& from : places) {
          for (StepDirection direction : {StepDirection::kForward, StepDirection::kBackward}) {
            const auto got = FindNextLine(file.path(), pattern, encoding, from, direction, kSmall);
            const auto want = NextResultLine(reference.lines, from.line, direction);
            ASSERT_EQ(got.has_value(), want.has_value()) << "from line " << from.line;
            if (want) {
              // Compares the whole step, the line and whether it wrapped.
              EXPECT_EQ(*got, *want) << "from line " << from.line;
            }
          }
        }
      }
    }
  }
}

TEST(FindNext, WrapsAtBothEndsAndSaysSo) {
  ScratchFile file("error 0\nb\nerror 2\nd\n");
  auto step = [&](std::int64_t line, std::uint64_t offset, StepDirection direction) {
    return FindNextLine(file.path(), u"error", false, Encoding::Default, {line, offset}, direction);
  };
  EXPECT_EQ(step(0, 0, StepDirection::kForward), (LineStep{2, false}));
  EXPECT_EQ(step(2, 10, StepDirection::kForward), (LineStep{0, true}));
  EXPECT_EQ(step(2, 10, StepDirection::kBackward), (LineStep{0, false}));
  EXPECT_EQ(step(0, 0, StepDirection::kBackward), (LineStep{2, true}));
  // Starts at offset 20, the end of the file, where there are no bytes left to read forward.
  EXPECT_EQ(step(4, 20, StepDirection::kBackward), (LineStep{2, false}));
  EXPECT_FALSE(FindNextLine(file.path(), u"absent", false, Encoding::Default, {1, 8},
                            StepDirection::kForward));
}

TEST(FindNext, AStartThatIsNoLineStartStillGivesTheRightLine) {
  ScratchFile file("error 0\nb\nerror 2\nd\n");
  // Starts false, so a true value at the end can come from nothing but the call.
  bool whole = false;
  FindNextOptions options;
  options.used_whole_search = &whole;
  // Offset 3 is inside line 0: the place cannot be trusted.
  EXPECT_EQ(FindNextLine(file.path(), u"error", false, Encoding::Default, {1, 3},
                         StepDirection::kForward, options),
            (LineStep{2, false}));
  EXPECT_TRUE(whole);
}

TEST(FindNext, PlaceOfLineCountsTheEncodingsLineFeeds) {
  for (const FileCase& file_case : Files()) {
    ScratchFile file(file_case.bytes);
    for (Encoding encoding : {Encoding::Default, Encoding::Utf8, Encoding::Utf16LE}) {
      const std::vector<LinePlace> places = Places(file_case.bytes, encoding);
      for (const LinePlace& place : places) {
        // The last place can lie at the end of the file, after a final line feed, and must still
        // be found.
        const auto got = PlaceOfLine(file.path(), encoding, place.line);
        ASSERT_TRUE(got) << file_case.name << " line " << place.line;
        EXPECT_EQ(got->offset, place.offset) << file_case.name << " line " << place.line;
      }
      EXPECT_FALSE(PlaceOfLine(file.path(), encoding, static_cast<std::int64_t>(places.size())))
          << file_case.name;
    }
  }
}

}  // namespace
}  // namespace marvetta
