// The literals read from a pattern, and the finder of the first of them.
#include "core/search/regexprefilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace marvetta {
namespace {

struct LiteralCase {
  std::u16string pattern;
  bool case_sensitive;
  std::vector<std::string> literals;  // sorted
  bool decide = false;                // the literals are the whole pattern
};

void PrintTo(const LiteralCase& c, std::ostream* os) {
  *os << Utf16ToUtf8(c.pattern) << (c.case_sensitive ? " (case-sensitive)" : " (caseless)");
}

class RequiredLiteralsTable : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(RequiredLiteralsTable, AreOnesEveryMatchHolds) {
  const LiteralCase& c = GetParam();
  PatternLiterals got = RequiredLiterals(Regex(c.pattern, c.case_sensitive));
  std::sort(got.literals.begin(), got.literals.end());
  EXPECT_EQ(got.literals, c.literals);
  EXPECT_EQ(got.decide, c.decide);
}

const LiteralCase kLiteralCases[] = {
    // The longest run of plain characters wins.
    {u"ERROR.*timeout", true, {"timeout"}},
    {u"status=5\\d\\d", true, {"status=5"}},
    {u"ab+c", true, {"ab"}},
    {u"colou?r", true, {"colo"}},
    {u"x{2,3}yz", true, {"yz"}},
    {u"[abc]def", true, {"def"}},
    {u"[]x]abc", true, {"abc"}},
    {u"[[:digit:]\\]]+qq", true, {"qq"}},
    {u"a]b}c", true, {"a]b}c"}, true},
    {u"\\.log$", true, {".log"}},
    {u"^\\[main\\] ", true, {"[main] "}},
    {u"(?:abc)+d", true, {"abc"}},
    {u"(ab)(cd)", true, {"abcd"}, true},
    // Alternatives give one literal each.
    {u"(error|warn)", false, {"error", "warn"}, true},
    {u"ERROR|(?:warn|x)", true, {"ERROR", "warn", "x"}, true},
    {u"(error|warn)+", false, {"error", "warn"}},
    {u"(error|warn)x", false, {"error", "warn"}},
    {u"user=(alice|bob)", true, {"user="}},
    {u"(ab|cd)(efgh|ijkl)", true, {"efgh", "ijkl"}},
    // Caseless, "k" and "s" cut a literal: PCRE2 folds them beyond ASCII.
    {u"status=5\\d\\d", false, {"tatu"}},
    {u"disk", false, {"di"}},
    {u"disk", true, {"disk"}, true},
    // Characters beyond ASCII are left out.
    {u"caf\u00e9 au lait", true, {" au lait"}},
    // Nothing known.
    {u"\\d{4}-\\d\\d", true, {"-"}},
    {u"\\d+", true, {}},
    {u"", true, {}},
    {u"a|\\d", true, {}},
    {u"(ab|c*)", true, {}},
    {u"(?i)abc", true, {}},
    {u"a(?=bc)", true, {}},
    {u"\\x41bc", true, {}},
    {u"a\\Qb.c\\E", true, {}},
    {u"(a)\\1", true, {}},
    {u"\\p{Lu}rror", true, {}},
    {u"(*CR)abc", true, {}},
    {u"ab{,3}", true, {}},
    {u"(a|b|c|d|e)", true, {}},
    {u"a|b|c|d|e", true, {}},
    {u"abc{0}", true, {"ab"}},
    // A count that allows more than one time is no exact piece: "ab{1,3}c"
    // matches "abbc", which "abc" is not in.
    {u"ab{1,3}c", true, {"ab"}},
    {u"ab{1,}c", true, {"ab"}},
    {u"ab{2}c", true, {"ab"}},
    {u"ab{1,01}c", true, {"ab"}},
    {u"(?:xy){1,2}z", true, {"xy"}},
    // Exactly once is the piece itself.
    {u"ab{1}c", true, {"abc"}, true},
    {u"ab{1,1}c", true, {"abc"}, true},
};

INSTANTIATE_TEST_SUITE_P(Patterns, RequiredLiteralsTable, ::testing::ValuesIn(kLiteralCases));

TEST(LiteralSetFinderTest, FindsTheFirstOfTheLiteralsAsTheScanGoesOn) {
  const std::string data = "one WARN two error three warn";
  const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
  const auto* end = begin + data.size();
  LiteralSetFinder<std::uint8_t> finder({"error", "warn"}, true, false);
  finder.Restart();
  const std::uint8_t* from = begin;
  for (std::ptrdiff_t place : {4, 13, 25}) {
    const std::uint8_t* at = finder.Find(from, end);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at - begin, place);
    from = at + 1;
  }
  EXPECT_EQ(finder.Find(from, end), nullptr);
  // A new range forgets the places of the last.
  finder.Restart();
  EXPECT_EQ(finder.Find(begin, begin + 6), nullptr);
  finder.Restart();
  EXPECT_EQ(finder.Find(begin, end), begin + 4);
}

TEST(LiteralSetFinderTest, FindsUnitsOfEitherByteOrder) {
  const std::u16string text = u"x Err y";
  std::u16string swapped = text;
  for (char16_t& unit : swapped) unit = static_cast<char16_t>(unit << 8 | unit >> 8);
  LiteralSetFinder<char16_t> plain({"err"}, true, false);
  plain.Restart();
  EXPECT_EQ(plain.Find(text.data(), text.data() + text.size()), text.data() + 2);
  LiteralSetFinder<char16_t> other_order({"err"}, true, true);
  other_order.Restart();
  EXPECT_EQ(other_order.Find(swapped.data(), swapped.data() + swapped.size()), swapped.data() + 2);
}

}  // namespace
}  // namespace marvetta
