// ClassifyBytes, as the compiler chose it, against the plain loop, with
// every byte value at every place of a block.
#include "core/text/byteclasses.h"

#include <gtest/gtest.h>

#include <random>

namespace marvetta {
namespace {

TEST(ByteClassesTest, TheChosenWayClassifiesAsThePlainLoop) {
  std::mt19937 random(5);
  unsigned char block[kClassifiedBytes];
  for (unsigned value = 0; value < 256; ++value)
    for (std::size_t at = 0; at < kClassifiedBytes; ++at) {
      for (unsigned char& c : block) c = static_cast<unsigned char>(random());
      block[at] = static_cast<unsigned char>(value);
      const ByteClasses want = ClassifyBytesPortable(block);
      const ByteClasses got = ClassifyBytes(block);
      ASSERT_EQ(got.word, want.word) << "byte " << value << " at " << at;
      ASSERT_EQ(got.letter, want.letter) << "byte " << value << " at " << at;
    }
}

TEST(ByteClassesTest, WordBytesAreLettersDigitsUnderscoreAndNonAscii) {
  unsigned char block[kClassifiedBytes] = {'a', 'Z', '0', '9', '_', 0x80, 0xFF, '@', '[',
                                           '`', '{', '/', ':', ' ', '-', '\n', 0};
  const ByteClasses classes = ClassifyBytesPortable(block);
  EXPECT_EQ(classes.word, 0b1111111u);
  EXPECT_EQ(classes.letter, 0b11u);
}

}  // namespace
}  // namespace marvetta
