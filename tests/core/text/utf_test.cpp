/*
 * Checks that Utf8CharacterCounter, fed a text in pieces through Add and closed with Finish,
 * arrives at the number of characters that Utf8ToUtf16 makes of the whole text. Fixed cases are
 * cut at each position, and random bytes are fed in random pieces. The decoder is the reference,
 * so the two must treat ill-formed input alike.
 */
#include "core/text/utf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace marvetta {
namespace {

// The characters Utf8ToUtf16 makes of `bytes`, counted on its output.
std::uint64_t DecodedCharacters(const std::string& bytes) {
  const std::u16string text = Utf8ToUtf16(bytes);
  std::uint64_t count = 0;
  // Skips low surrogates, so a pair counts once, by its first half; a U+FFFD counts as one
  // character.
  for (char16_t unit : text) count += unit < 0xDC00 || unit > 0xDFFF;
  return count;
}

struct CountCase {
  const char* name;
  std::string bytes;
  std::uint64_t characters;
};

class Utf8CounterTable : public ::testing::TestWithParam<CountCase> {};

// Every way of cutting the text in two pieces gives the whole text's count.
TEST_P(Utf8CounterTable, CountsAsDecodingTheWholeTextDoes) {
  const CountCase& c = GetParam();
  // Tests the row itself against the decoder first; a wrong expectation stops here instead of
  // failing at each cut.
  ASSERT_EQ(DecodedCharacters(c.bytes), c.characters);
  // The cuts at 0 and at the full size make one piece empty, which must not disturb the count.
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    Utf8CharacterCounter counter;
    counter.Add(std::string_view(c.bytes).substr(0, cut));
    counter.Add(std::string_view(c.bytes).substr(cut));
    EXPECT_EQ(counter.Finish(), c.characters) << "cut at " << cut;
  }
}

// A valid start that breaks off counts once, so "ab" and a cut four-byte sequence make 3. In an
// overlong form or an encoded surrogate each byte counts by itself, giving 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8CounterTable,
    ::testing::Values(CountCase{"ascii_longer_than_a_word", "0123456789abcdefghij", 20},
                      CountCase{"two_three_and_four_byte_characters",
                                "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x9A\x80", 3},
                      CountCase{"a_stray_continuation_byte", "a\x80z", 3},
                      CountCase{"a_sequence_broken_by_ascii", "\xE6\x9Dz", 2},
                      CountCase{"a_sequence_cut_by_the_end", "ab\xF0\x9F\x9A", 3},
                      CountCase{"an_overlong_form", "\xC0\xAF", 2},
                      CountCase{"an_encoded_surrogate", "\xED\xA0\x80", 3}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

TEST(Utf8CharacterCounter, MatchesDecodingOnRandomBytesInRandomPieces) {
  std::mt19937 random(7);
  // Leads and stray continuation bytes may meet and form a character, such as "\xE6" followed by
  // two "\x80", so the expected count is taken from the assembled bytes.
  const std::string parts[] = {"a",    "bcdefghijk", "\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x9A\x80",
                               "\x80", "\xFF",       "\xE6",     "\xF0\x9F",     "\xED\xA0\x80"};
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const int count = std::uniform_int_distribution<>(0, 40)(random);
    for (int i = 0; i < count; ++i) bytes += parts[random() % std::size(parts)];
    Utf8CharacterCounter counter;
    for (std::size_t at = 0; at < bytes.size();) {
      // Pieces hold 0 to 5 bytes. A draw of 0 adds an empty piece and leaves the position where it
      // was, and the loop goes on until the text is used up.
      const std::size_t size = std::min<std::size_t>(bytes.size() - at, random() % 6);
      counter.Add(std::string_view(bytes).substr(at, size));
      at += size;
    }
    ASSERT_EQ(counter.Finish(), DecodedCharacters(bytes)) << "round " << round;
  }
}

}  // namespace
}  // namespace marvetta
