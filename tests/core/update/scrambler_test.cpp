/*
 * Checks that ScrambleText writes text as hex digits that depend on a 16-bit key, and that
 * UnscrambleText restores it under the same key. Random and chosen texts go there and back, fixed
 * outputs pin the exact result, and the remaining tests settle what happens to malformed hex and
 * to bytes that are not UTF-8.
 */
#include "core/update/scrambler.h"

#include <gtest/gtest.h>

#include <random>

namespace marvetta {
namespace {

TEST(ScramblerTest, RoundTripsAnyText) {
  const std::string texts[] = {
      "",
      "h",
      "https://www.quillon.example/download/marvetta-2.3.zip",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // é, €, an emoji
      std::string("a\0b", 3),
      std::string(1000, 'x'),
  };
  // Runs the texts under both ends of the 16-bit key range as well as the key used for settings.
  for (std::uint16_t key : {std::uint16_t{0}, kSettingsKey, std::uint16_t{0xFFFF}}) {
    for (const std::string& text : texts) {
      EXPECT_EQ(UnscrambleText(ScrambleText(text, key), key), text) << text;
    }
  }
}

TEST(ScramblerTest, RoundTripsRandomUtf8) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> codePoint(1, 0x10FFFF);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int i = round % 17; i > 0; --i) {
      char32_t c = codePoint(random);
      // Surrogates have no well-formed UTF-8, and unscrambling replaces ill-formed bytes, so
      // leaving them in would make the round trip fail. U+FFFD takes their place.
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        // The lead byte takes the high bits and each following byte six more: U+00E9 gives 0xC0 |
        // 3 = C3, then 0x80 | 0x29 = A9.
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    const std::uint16_t key = static_cast<std::uint16_t>(random());
    EXPECT_EQ(UnscrambleText(ScrambleText(text, key), key), text);
  }
}

TEST(ScramblerTest, WritesTwoUpperCaseHexDigitsPerByte) {
  const std::string scrambled = ScrambleText("\xC3\xA9tude", kSettingsKey);
  EXPECT_EQ(scrambled.size(), 12u);
  EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(scrambled, "C3A974756465");  // not the bytes as they are
  EXPECT_EQ(ScrambleText("", kSettingsKey), "");
}

TEST(ScramblerTest, KeepsTheLow16BitsOfAProductBeyondInt) {
  // From a state near 0xFFFF the product passes INT_MAX at every step.
  EXPECT_EQ(ScrambleText("https://x", 0xFFFF), "973801372157B79968");
  // Fixed results catch a change made alike in both directions, which a round trip would still
  // pass although text scrambled earlier could no longer be read.
  EXPECT_EQ(ScrambleText("\xFF\xFF\xFF", 0xFFFF), "00756E");
  EXPECT_EQ(UnscrambleText("973801372157B79968", 0xFFFF), "https://x");
}

TEST(ScramblerTest, KeyAndEarlierBytesChangeTheResult) {
  EXPECT_NE(ScrambleText("aaaa", 1), ScrambleText("aaaa", 2));
  // The state carries each byte forward: equal bytes scramble differently.
  const std::string s = ScrambleText("aaaa", kSettingsKey);
  // Two equal neighbours may occur by chance, so the check fails only if the first three pairs are
  // all the same.
  EXPECT_FALSE(s.substr(0, 2) == s.substr(2, 2) && s.substr(2, 2) == s.substr(4, 2));
}

TEST(ScramblerTest, ReadsLowerCaseHexLikeUpperCase) {
  const std::string upper = ScrambleText("http://x.example/\xC3\xA9", kSettingsKey);
  std::string lower = upper;
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Makes sure the scrambled text has at least one letter digit; otherwise the comparison below
  // would prove nothing.
  ASSERT_NE(lower, upper);
  EXPECT_EQ(UnscrambleText(lower, kSettingsKey), UnscrambleText(upper, kSettingsKey));
}

TEST(ScramblerTest, BadPairGivesTheEmptyText) {
  const std::string good = ScrambleText("abc", kSettingsKey);
  // The bad digit stands first in a pair, second in a pair, or is a space or a sign that a lenient
  // number parser would accept. One bad pair discards the whole text, including the good pairs
  // before it.
  for (const std::string& bad : {"G" + good.substr(1), good.substr(0, 3) + "Z" + good.substr(4),
                                 good + " 1", std::string("-1")}) {
    EXPECT_EQ(UnscrambleText(bad, kSettingsKey), "") << bad;
  }
}

TEST(ScramblerTest, IgnoresAnOddLastDigit) {
  const std::string good = ScrambleText("abc", kSettingsKey);
  // Seven digits make three full pairs, and the seventh is dropped; a single digit has no pair at
  // all and gives the empty text.
  EXPECT_EQ(UnscrambleText(good + "7", kSettingsKey), "abc");
  EXPECT_EQ(UnscrambleText("7", kSettingsKey), "");
}

TEST(ScramblerTest, IllFormedPlainBytesBecomeReplacementCharacters) {
  // Scrambled bytes that unscramble to a lone continuation byte.
  const std::string scrambled = ScrambleText("\x80", kSettingsKey);
  // The byte itself is restored, but the result must be UTF-8, so it comes back as U+FFFD. Round
  // trips therefore hold only for well-formed text.
  EXPECT_EQ(UnscrambleText(scrambled, kSettingsKey), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace marvetta
