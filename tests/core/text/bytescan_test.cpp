// The scan kernels against plain loops, for every kernel this machine runs,
// on random data that puts hits at every position of a vector and across
// its edges.
#include "core/text/bytescan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace marvetta::scan {
namespace {

// Parameterised by kernel, so a TEST_P body below runs once for the portable kernel and once for
// AVX2, and hands GetParam() to the scan under test. A further kernel needs a value in the
// instantiation and, if the machine may lack it, a skip in SetUp.
class KernelTest : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps gtest from entering the test body. Without it a processor
    // lacking AVX2 would be sent into instructions it cannot execute.
    if (GetParam() == Kernel::kAvx2 && !Avx2Available()) GTEST_SKIP() << "no AVX2 here";
  }
};

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::Values(Kernel::kPortable, Kernel::kAvx2),
                         [](const auto& info) {
                           // The suffix shows in the test name, where gtest accepts only letters,
                           // digits and underscores.
                           return info.param == Kernel::kAvx2 ? "Avx2" : "Portable";
                         });

// Draws each lane evenly from the alphabet, so an entry listed several times comes up that much
// more often. The alphabet must not be empty, since its size is the divisor; a size of 0 gives an
// empty vector.
template <typename Lane>
std::vector<Lane> RandomLanes(std::mt19937& rng, std::size_t size,
                              const std::vector<Lane>& alphabet) {
  std::vector<Lane> lanes(size);
  for (Lane& lane : lanes) lane = alphabet[rng() % alphabet.size()];
  return lanes;
}

// Compares both break searches with the standard algorithms on the same range. The fixed seed
// repeats the same data in each run, so the round number in a failure is enough to find the input
// again.
template <typename Lane>
void CheckBreaks(Kernel kernel, Lane lf, Lane cr, const std::vector<Lane>& alphabet) {
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 0 to 139 lanes, from an empty range to several 32-byte vectors plus a
    // remainder.
    std::vector<Lane> data = RandomLanes(rng, rng() % 140, alphabet);
    const Lane* begin = data.data();
    const Lane* end = begin + data.size();
    // Moving the start by up to three lanes changes its alignment and the length left for the
    // tail. The min keeps the start inside short data, and an empty vector still gets its one pass
    // with from = 0.
    for (std::size_t from = 0; from <= std::min<std::size_t>(data.size(), 3); ++from) {
      auto is_break = [&](Lane lane) { return lane == lf || lane == cr; };
      // With no break in the range find_if gives `end`, which is also what FindBreak must return.
      const Lane* first = std::find_if(begin + from, end, is_break);
      ASSERT_EQ(FindBreak(begin + from, end, lf, cr, kernel), first) << "round " << round;
      auto last = std::find_if(std::make_reverse_iterator(end),
                               std::make_reverse_iterator(begin + from), is_break);
      // A reverse iterator's base() lies one past the element it refers to: a break at index 4
      // gives base 5, hence the minus one. When nothing is found the base is the start of the
      // range, and the expected answer is null rather than `end`.
      const Lane* expected = last.base() == begin + from ? nullptr : last.base() - 1;
      ASSERT_EQ(FindLastBreak(begin + from, end, lf, cr, kernel), expected) << "round " << round;
    }
  }
}

TEST_P(KernelTest, FindsTheFirstAndLastLineBreakOfBytes) {
  // Mostly text, so that long runs without a break cross whole vectors.
  std::vector<std::uint8_t> alphabet = {'\n', '\r', 0x8A, 0x8D, 0};
  // Two of the 45 entries are breaks, so one comes about every 22 bytes. 0x8A and 0x8D are LF and
  // CR with the top bit set, which a compare that drops that bit would take for breaks.
  alphabet.resize(45, 'a');
  CheckBreaks<std::uint8_t>(GetParam(), '\n', '\r', alphabet);
}

TEST_P(KernelTest, FindsTheFirstAndLastLineBreakOfUnitsInEitherByteOrder) {
  // 0x0A00 and 0x0D00 are the breaks with their bytes swapped. 0x0A0D and 0x010A hold a break's
  // byte in one half or both without being a break in either order, so a match on single bytes
  // would show up here.
  std::vector<char16_t> alphabet = {u'\n', u'\r', 0x0A00, 0x0D00, 0x0A0D, 0x010A};
  alphabet.resize(46, u'a');
  CheckBreaks<char16_t>(GetParam(), u'\n', u'\r', alphabet);
  // Searching for the swapped values turns the roles round: the plain LF and CR in the alphabet
  // are now the units to pass over.
  CheckBreaks<char16_t>(GetParam(), 0x0A00, 0x0D00, alphabet);
}

TEST_P(KernelTest, AnEmptyRangeHasNoBreakEvenWithoutStorage) {
  // An empty string_view or vector may hand over two null pointers.
  const std::uint8_t* none = nullptr;
  EXPECT_EQ(FindBreak(none, none, std::uint8_t{'\n'}, std::uint8_t{'\r'}, GetParam()), none);
  // Null here means that no break was found, while the null from FindBreak above is simply `end`.
  EXPECT_EQ(FindLastBreak(none, none, std::uint8_t{'\n'}, std::uint8_t{'\r'}, GetParam()), none);
  const char16_t* units = nullptr;
  EXPECT_EQ(FindBreak(units, units, u'\n', u'\r', GetParam()), units);
}

TEST_P(KernelTest, TellsWellFormedUtf8ByTheUnicodeTable) {
  // Pieces that are well-formed alone and pieces that are not, mixed at
  // random: a conversion there and back keeps exactly the well-formed.
  const std::vector<std::string> pieces = {"a",
                                           "text ",
                                           "\n",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xEF\xBF\xBD",
                                           "\xEE\x80\x80",
                                           "\xC0\x80",
                                           "\xC1\xBF",
                                           "\xE0\x80\x80",
                                           "\xE0\x9F\xBF",
                                           "\xED\xA0\x80",
                                           "\xED\xBF\xBF",
                                           "\xF0\x8F\xBF\xBF",
                                           "\xF4\x90\x80\x80",
                                           "\xF5\x80\x80\x80",
                                           "\xFF",
                                           "\x80",
                                           "\xBF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xF0\x9F\x98",
                                           "\xE9"};
  std::mt19937 rng(11);
  // Must equal the number of well-formed pieces at the head of the list, as the long stretches
  // draw from indexes 0 to 8 only. A new well-formed piece belongs before "\xC0\x80", with this
  // count raised.
  const std::size_t kWellFormed = 9;  // the first pieces
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // Half the rounds: a long ASCII run first, so the pieces lie anywhere
    // in or after whole vectors.
    if (round % 2) bytes.assign(rng() % 70, 'x');
    // Long well-formed stretches with at most one piece of any kind put
    // somewhere among them, or a few pieces of any kind.
    bool long_stretch = round % 3 != 0;
    int count = static_cast<int>(long_stretch ? rng() % 80 : rng() % 6);
    // Picks a place from 0 to count, both included, so the odd piece may also follow the last
    // regular one. The value -1 equals no index and leaves the stretch well-formed.
    int odd_one = long_stretch && rng() % 2 ? static_cast<int>(rng() % (count + 1)) : -1;
    // Runs one step past count to give an odd piece at the very end its turn; the second `if`
    // keeps that step from adding a regular piece.
    for (int i = 0; i <= count; ++i) {
      if (i == odd_one) bytes += pieces[rng() % pieces.size()];
      if (i < count) bytes += pieces[long_stretch ? rng() % kWellFormed : rng() % pieces.size()];
    }
    // The answer cannot be read off the chosen pieces, because neighbours may join: "\xC3"
    // followed by "\x80" is a well-formed character. An ill-formed part comes back as U+FFFD, so
    // the bytes then differ from the input.
    bool expected = Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ASSERT_EQ(IsWellFormedUtf8(p, p + bytes.size(), GetParam()), expected)
        << "round " << round << " size " << bytes.size();
  }
}

// Sizes from 0 to 39 cover an empty range, which counts as ASCII, and ranges on both sides of 8,
// 16 and 32 bytes.
TEST(IsAsciiTest, LooksAtEveryByte) {
  for (std::size_t size = 0; size < 40; ++size) {
    std::vector<std::uint8_t> bytes(size, 'q');
    EXPECT_TRUE(IsAscii(bytes.data(), bytes.data() + size));
    for (std::size_t at = 0; at < size; ++at) {
      bytes[at] = 0x80;
      EXPECT_FALSE(IsAscii(bytes.data(), bytes.data() + size)) << size << " " << at;
      // Puts the byte back below 0x80, so that the next pass again has a single non-ASCII byte,
      // the one at `at`.
      bytes[at] = 0x7F;
    }
  }
}

// The reference for Finder: std::search over lanes brought to native order and, when folding, to
// lower case. Null means no match.
template <typename Lane>
const Lane* NaiveFind(const std::vector<Lane>& hay, const std::vector<Lane>& needle, bool fold,
                      bool swapped) {
  auto unit = [swapped, fold](Lane lane) -> char16_t {
    char16_t u = lane;
    // Swapping has to come before folding, which tests the native value: 0x4100 becomes 0x0041 and
    // only then folds to 0x0061. The shifts work on int, and the cast drops the bits above 16.
    if (sizeof(Lane) == 2 && swapped) u = static_cast<char16_t>(u << 8 | u >> 8);
    return u >= u'A' && u <= u'Z' && fold ? static_cast<char16_t>(u + 32) : u;
  };
  auto at = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [&](Lane a, Lane b) { return unit(a) == unit(b); });
  return at == hay.end() ? nullptr : hay.data() + (at - hay.begin());
}

template <typename Lane>
void CheckFinder(Kernel kernel, const std::vector<Lane>& alphabet, bool swapped) {
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    // Even rounds match exactly and odd rounds fold, so both modes get half of the data.
    bool fold = round % 2;
    // Short needles over a small alphabet find many candidates; long ones
    // reach past a whole vector.
    std::size_t length = 1 + (round % 7 == 0 ? rng() % 45 : rng() % 4);
    std::vector<Lane> needle = RandomLanes(rng, length, alphabet);
    std::vector<Lane> hay = RandomLanes(rng, rng() % 160, alphabet);
    if (!hay.empty() && rng() % 2) {  // plant it, in a different case at times
      std::size_t at = rng() % hay.size();
      // A plant near the end is cut off there, which leaves a needle's beginning running into the
      // edge; the finder must not read on or report it as a match.
      for (std::size_t i = 0; i < needle.size() && at + i < hay.size(); ++i)
        hay[at + i] = needle[i];
    }
    // The finder is given its needle in native order and told by `swapped` how the text is stored,
    // whereas `needle` itself stays in the text's order for planting and for NaiveFind.
    std::vector<char16_t> plain;  // the needle as units, for the finder
    for (Lane lane : needle) {
      char16_t u = lane;
      if (sizeof(Lane) == 2 && swapped) u = static_cast<char16_t>(u << 8 | u >> 8);
      plain.push_back(u);
    }
    // The span passed to the finder points into this vector, so it must live as long as the finder
    // is used.
    std::vector<Lane> given(plain.begin(), plain.end());
    Finder<Lane> finder(std::span<const Lane>(given), fold, swapped, kernel);
    for (std::size_t from = 0; from <= std::min<std::size_t>(hay.size(), 2); ++from) {
      // The tail is a copy, so both searches must run on it for their result pointers to be
      // comparable.
      std::vector<Lane> tail(hay.begin() + from, hay.end());
      const Lane* expected = NaiveFind(tail, needle, fold, swapped);
      const Lane* got = finder.Find(tail.data(), tail.data() + tail.size());
      ASSERT_EQ(got, expected) << "round " << round << " from " << from;
    }
  }
}

TEST_P(KernelTest, FindsBytesWithAndWithoutFoldingCapitals) {
  // '@' and '[' stand right beside the capitals, and '`' and '{' are the same values plus 32. A
  // fold that reaches one too far, or sets bit 0x20 on everything, would make them equal.
  CheckFinder<std::uint8_t>(GetParam(), {'a', 'A', 'b', 'B', 'z', '[', '{', '@', '`', 0xC3, 0xA9},
                            false);
}

TEST_P(KernelTest, FindsUnitsInEitherByteOrder) {
  // 0x0141 and, once swapped, 0x4120 have the low byte of 'A' without being that letter. 0xC9 and
  // 0xE9 differ by 32 like a letter pair, yet lie outside A to Z and must stay distinct. The
  // values from 0x6100 on serve the swapped run.
  std::vector<char16_t> alphabet = {u'a', u'A',   u'b',   u'B',   0x0041 + 0x100, 0xE9,
                                    0xC9, 0x6100, 0x4100, 0x6200, 0x4200,         0x4120};
  CheckFinder<char16_t>(GetParam(), alphabet, false);
  CheckFinder<char16_t>(GetParam(), alphabet, true);
}

}  // namespace
}  // namespace marvetta::scan
