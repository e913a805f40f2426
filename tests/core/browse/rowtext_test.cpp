/*
 * Checks how the bytes of one line become the UTF-16 text of a row: decoding, replacement of bad
 * bytes, the symbol for NUL, and the mark after a cut. The flag passed to RowText says whether the
 * line is cut at kMaxRowBytes.
 */
#include "core/browse/rowtext.h"

#include <gtest/gtest.h>

#include <string>

namespace marvetta {
namespace {

TEST(RowTextTest, DecodesUtf8) {
  EXPECT_EQ(RowText("caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x9A\x80", false), u"café 東 🚀");
}

TEST(RowTextTest, IllFormedBytesBecomeReplacementCharacters) {
  // 0xC3 opens a two-byte character that "(" cannot continue. Only the bad byte is replaced, and
  // "(" survives.
  EXPECT_EQ(RowText("a\xC3(b\xFF", false), u"a\uFFFD(b\uFFFD");
}

TEST(RowTextTest, NulShowsAsASymbol) {
  EXPECT_EQ(RowText(std::string("x\0y\0", 4), false), u"x\u2400y\u2400");
}

TEST(RowTextTest, ControlCharactersOtherThanNulStay) {
  EXPECT_EQ(RowText("a\tb\rc", false), u"a\tb\rc");
}

TEST(RowTextTest, ACutRowEndsInTheMark) {
  const std::string line(kMaxRowBytes + 10, 'x');
  const std::u16string text = RowText(line, true);
  EXPECT_EQ(text, std::u16string(kMaxRowBytes, u'x') + std::u16string(kRowCutMark));
}

TEST(RowTextTest, ACutThroughACharacterLeavesItOut) {
  // "é" is two bytes; the cut falls between them.
  std::string line(kMaxRowBytes - 1, 'x');
  line += "\xC3\xA9tail";
  EXPECT_EQ(RowText(line, true),
            std::u16string(kMaxRowBytes - 1, u'x') + std::u16string(kRowCutMark));
}

TEST(RowTextTest, ACutRightAfterACharacterKeepsIt) {
  std::string line(kMaxRowBytes - 3, 'x');
  line +=
      "\xE6\x9D\xB1"
      "more";  // 東 ends exactly at the limit
  EXPECT_EQ(RowText(line, true),
            std::u16string(kMaxRowBytes - 3, u'x') + u"東" + std::u16string(kRowCutMark));
}

}  // namespace
}  // namespace marvetta
