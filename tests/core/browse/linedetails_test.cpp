/*
 * Checks ReadLineDetails on hand-written cases and then on random files, where ReferenceDetails
 * works out the expected answer by splitting the whole file. In each test a MemoryFile supplies
 * the bytes, and where lines are looked up in them BuildLineIndex first makes the index. Reader()
 * refers back to its MemoryFile, so the file must outlive the reader, and a limit such as end_at
 * or fail_at set after indexing affects only the later reads.
 */
#include "core/browse/linedetails.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "browse_source.h"
#include "core/browse/rowtext.h"
#include "core/text/utf.h"

namespace marvetta {
namespace {

using testing::MemoryFile;

// A line's details the obvious way: split the whole file at LF.
std::vector<LineDetails> ReferenceDetails(const std::string& bytes) {
  std::vector<LineDetails> lines;
  if (bytes.empty()) return lines;
  // The loop ends at the line that has no LF, so a file ending in LF gets one more, empty line:
  // "ab\n" gives lines at offsets 0 and 3. An empty file has no lines at all, hence the early
  // return above.
  for (std::size_t start = 0;;) {
    const std::size_t lf = bytes.find('\n', start);
    std::string line =
        bytes.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // One CR goes, and only before an LF: "a\r\r\n" keeps its first CR, and a CR at the end of the
    // file stays.
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    const bool cut = line.size() > kMaxDetailBytes;
    std::u16string whole = Utf8ToUtf16(line);
    std::uint64_t characters = 0;
    // Low surrogates are skipped so that a pair counts once: 🚀 is two UTF-16 units but one
    // character.
    for (std::size_t i = 0; i < whole.size(); ++i)
      if (!(whole[i] >= 0xDC00 && whole[i] <= 0xDFFF)) ++characters;
    // The character count covers the whole line, while the text is made from at most
    // kMaxDetailBytes of it.
    lines.push_back({static_cast<std::int64_t>(lines.size()), start, characters,
                     LineText(std::string_view(line).substr(0, kMaxDetailBytes), cut), cut});
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

void ExpectSame(const LineDetails& got, const LineDetails& want) {
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.characters, want.characters);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.cut, want.cut);
}

struct DetailsCase {
  const char* name;
  std::string bytes;
  std::int64_t line;
  LineDetails want;
};

class LineDetailsCaseTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(LineDetailsCaseTest, ReadsTheWholeLine) {
  const DetailsCase& c = GetParam();
  MemoryFile file{c.bytes};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  const std::optional<LineDetails> got = ReadLineDetails(file.Reader(), index, c.line);
  ASSERT_TRUE(got.has_value());
  ExpectSame(*got, c.want);
}

// The expected values are line, offset, characters, text and cut. Offsets count bytes and
// characters count code points: é東🚀 takes 2 + 3 + 4 = 9 bytes but is 3 characters. In the
// ill-formed case FF gives one U+FFFD and the unfinished pair E6 9D gives one together, so 4 bytes
// make 3 characters. The NUL case passes its length, as the string would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineDetailsCaseTest,
    ::testing::Values(
        DetailsCase{"a_middle_line", "ab\ncde\nf", 1, {1, 3, 3, u"cde", false}},
        DetailsCase{"the_CR_before_the_LF_is_not_part_of_it", "ab\r\ncd", 0, {0, 0, 2, u"ab"}},
        DetailsCase{"a_lone_CR_is", "a\rb\n", 0, {0, 0, 3, u"a\rb"}},
        DetailsCase{"a_CR_at_the_end_of_the_file_is", "a\r", 0, {0, 0, 2, u"a\r"}},
        DetailsCase{"the_empty_line_after_the_last_LF", "ab\n", 1, {1, 3, 0, u""}},
        DetailsCase{"characters_are_code_points",
                    "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x9A\x80",
                    0,
                    {0, 0, 3, u"é東🚀"}},
        DetailsCase{
            "an_ill_formed_byte_is_one_character", "a\xFF\xE6\x9D", 0, {0, 0, 3, u"a\uFFFD\uFFFD"}},
        DetailsCase{"a_NUL_shows_as_a_symbol", std::string("a\0b", 3), 0, {0, 0, 3, u"a\u2400b"}}),
    [](const ::testing::TestParamInfo<DetailsCase>& info) { return info.param.name; });

TEST(LineDetailsTest, NoSuchLine) {
  MemoryFile file{"a\nb"};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  EXPECT_FALSE(ReadLineDetails(file.Reader(), index, 2).has_value());
  EXPECT_FALSE(ReadLineDetails(file.Reader(), index, -1).has_value());
  // The file ended before the line since it was indexed.
  file.end_at = 1;
  EXPECT_FALSE(ReadLineDetails(file.Reader(), index, 1).has_value());
  MemoryFile empty{""};
  EXPECT_FALSE(ReadLineDetails(empty.Reader(), LineIndex(), 0).has_value());
}

TEST(LineDetailsTest, ALongLineIsCountedWholeAndShownUpToTheLimit) {
  // 東 (three bytes) straddles the limit, the line goes on far past it.
  std::string line(kMaxDetailBytes - 1, 'x');
  // Only the first of the three bytes fits under the limit, so the shown text must stop before the
  // character and not end in a U+FFFD.
  line += "\xE6\x9D\xB1";
  line += std::string(3 * kMaxDetailBytes, 'y');
  MemoryFile file{"first\n" + line + "\r\nlast"};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  const std::optional<LineDetails> got = ReadLineDetails(file.Reader(), index, 1, 4096);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->offset, 6u);
  // The x's and 東 make kMaxDetailBytes characters, and the y's add three times that. The CR before
  // the LF is not counted.
  EXPECT_EQ(got->characters, kMaxDetailBytes + 3 * kMaxDetailBytes);
  EXPECT_TRUE(got->cut);
  EXPECT_EQ(got->text, std::u16string(kMaxDetailBytes - 1, u'x'));
}

TEST(LineDetailsTest, AFailedReadThrows) {
  MemoryFile file{"a\nbcdef\n"};
  const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size());
  file.fail_at = 4;
  EXPECT_THROW(ReadLineDetails(file.Reader(), index, 1), std::runtime_error);
}

// Random files of short, long and multibyte lines, CRs and bad bytes, read
// in small pieces from sparse checkpoints, against the whole-file split.
TEST(LineDetailsTest, MatchesTheWholeFileSplitOnRandomFiles) {
  // The fixed seed repeats the same sequence on every run, so a failing round can be run again.
  std::mt19937 random(13);
  // Pieces also combine: a lone CR followed by a lone LF becomes a line end, and the z's make
  // lines longer than any read size used below.
  const std::string pieces[] = {"a",
                                "\n",
                                "\r",
                                "\r\n",
                                "\xC3\xA9",
                                "\xF0\x9F\x9A\x80",
                                "\xFF",
                                "\xE6\x9D",
                                std::string(1, '\0'),
                                std::string(300, 'z')};
  for (int round = 0; round < 60; ++round) {
    MemoryFile file;
    const int count = std::uniform_int_distribution<>(0, 200)(random);
    for (int i = 0; i < count; ++i) file.bytes += pieces[random() % std::size(pieces)];
    IndexOptions options;
    options.lines_per_checkpoint = 1 + random() % 5;
    options.bytes_per_checkpoint = 1 + random() % 400;
    options.read_size = 1 + random() % 64;
    const LineIndex index = BuildLineIndex(file.Reader(), file.bytes.size(), options);
    const std::vector<LineDetails> want = ReferenceDetails(file.bytes);
    ASSERT_EQ(index.line_count(), static_cast<std::int64_t>(want.size()));
    // Reads of 1 to 13 bytes can split a four-byte character, or a CR from its LF, between two
    // reads.
    const std::size_t read_size = 1 + random() % 13;
    for (const LineDetails& line : want) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", line " << line.line);
      const std::optional<LineDetails> got =
          ReadLineDetails(file.Reader(), index, line.line, read_size);
      ASSERT_TRUE(got.has_value());
      ExpectSame(*got, line);
    }
  }
}

}  // namespace
}  // namespace marvetta
