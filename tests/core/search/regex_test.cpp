// The regular expression the search tests lines with: what it matches, how
// it reports a pattern that does not compile, and its limits.
#include "core/search/regex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf.h"

namespace marvetta {
namespace {

struct ErrorCase {
  std::u16string pattern;
  std::string message;
};

TEST(RegexTest, APatternThatDoesNotCompileSaysWhereAndWhy) {
  const ErrorCase cases[] = {
      {u"abc(def", "Invalid regular expression at character 7: missing closing parenthesis"},
      {u"a{2,1}",
       "Invalid regular expression at character 5: numbers out of order in {} "
       "quantifier"},
      {u"ab\\", "Invalid regular expression at character 3: \\ at end of pattern"},
      // Characters, not bytes: "é" and "€" are one each.
      {u"\u00e9\u20ac)",
       "Invalid regular expression at character 2: unmatched closing "
       "parenthesis"},
  };
  for (const ErrorCase& c : cases) {
    try {
      Regex regex(c.pattern, true);
      ADD_FAILURE() << Utf16ToUtf8(c.pattern) << " compiled";
    } catch (const RegexError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

struct MatchCase {
  const char* name;
  std::u16string pattern;
  bool case_sensitive;
  std::string line;  // WTF-8
  bool matches;
};

class RegexMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTable, MatchesAsPcre2InUtfMode) {
  const MatchCase& c = GetParam();
  Regex regex(c.pattern, c.case_sensitive);
  RegexMatcher matcher(regex);
  EXPECT_EQ(matcher.Matches(c.line), c.matches);
  EXPECT_EQ(matcher.limit_hits(), 0u);
}

const MatchCase kMatchCases[] = {
    {"AnywhereInTheLine", u"err", true, "an error here", true},
    {"CaseSensitiveKeepsCase", u"ERROR", true, "an error", false},
    {"CaselessFoldsAscii", u"ERROR", false, "an error", true},
    {"CaselessFoldsBeyondAscii", u"\u00e9t\u00e9", false, "\xC3\x89T\xC3\x89", true},
    {"CaselessKFindsTheKelvinSign", u"disk", false, "dis\xE2\x84\xAA", true},
    {"ADotIsOneCharacter", u"^.$", true, "\xF0\x9F\x98\x80", true},
    {"TwoDotsAreTwoCharacters", u"^..$", true, "\xC3\xA9", false},
    {"AnchorsAreTheLinesEnds", u"^error$", true, "error", true},
    {"AnEmptyPatternMatchesAnEmptyLine", u"", true, "", true},
    {"ALoneSurrogateIsNoCharacter", u"^.$", true, "\xED\xA0\x80", false},
    {"TextAroundALoneSurrogateMatches", u"a.b", true,
     "x\xED\xA0\x80"
     "a-b",
     true},
    {"NoMatchThroughALoneSurrogate", u"a.b", true,
     "a\xED\xA0\x80"
     "b",
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegexMatchTable, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegexTest, ALineThatReachesTheLimitDoesNotMatchAndIsCounted) {
  Regex regex(u"(a+)+$", true);
  RegexMatcher matcher(regex);
  const std::string hard = std::string(40, 'a') + "!";
  EXPECT_FALSE(matcher.Matches(hard));
  EXPECT_EQ(matcher.limit_hits(), 1u);
  EXPECT_TRUE(matcher.Matches("aaa"));
  EXPECT_FALSE(matcher.Matches("b"));
  EXPECT_FALSE(matcher.Matches(hard));
  EXPECT_EQ(matcher.limit_hits(), 2u);
}

TEST(RegexTest, DeepRecursionIsALimitNotACrash) {
  // Each nested group takes stack; a long line of them must end as a limit.
  Regex regex(u"^(a|b(?1))*$", true);
  RegexMatcher matcher(regex);
  EXPECT_FALSE(matcher.Matches(std::string(2'000'000, 'b')));
  EXPECT_EQ(matcher.limit_hits(), 1u);
}

struct FindAllCase {
  const char* name;
  std::u16string pattern;
  bool case_sensitive;
  std::u16string line;
  std::vector<TextSpan> spans;
};

class RegexFindAllTable : public ::testing::TestWithParam<FindAllCase> {};

TEST_P(RegexFindAllTable, MarksEachMatchInCodeUnits) {
  const FindAllCase& c = GetParam();
  Regex regex(c.pattern, c.case_sensitive);
  RegexMatcher matcher(regex);
  EXPECT_EQ(matcher.FindAll(c.line), c.spans);
}

const FindAllCase kFindAllCases[] = {
    {"EachMatchAfterTheOneBefore", u"ERR", false, u"err Err xerrr", {{0, 3}, {4, 3}, {9, 3}}},
    {"ASurrogatePairIsOneCharacterOfTwoUnits", u".", true, u"a😀b", {{0, 1}, {1, 2}, {3, 1}}},
    {"ALoneSurrogateIsNoCharacter",
     u".",
     true,
     u"a\xD800"
     u"b",
     {{0, 1}, {2, 1}}},
    {"EmptyMatchesMarkNothing", u"x*", true, u"axxéx", {{1, 2}, {4, 1}}},
    {"NoMatch", u"z", true, u"abc", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegexFindAllTable, ::testing::ValuesIn(kFindAllCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock that moves on `step` each time it is read.
Deadline::Now SteppingClock(std::chrono::milliseconds step) {
  auto now = std::make_shared<Deadline::Clock::time_point>();
  return [now, step] { return *now += step; };
}

// A row of the pattern below's kind: runs of `run` "x" on which it
// backtracks, each ended by a "z" that it matches, 2,978 times.
std::u16string RowOfRuns(std::size_t run) {
  std::u16string row;
  for (int i = 0; i < 2978; ++i) row += std::u16string(run, u'x') + u'z';
  return row;
}

// Runs of 19 or more "x" take one match past the marking limit, and runs
// up to 21 stay under the search's (PCRE2 10.42 with its JIT).
constexpr std::size_t kPastTheMarkingLimit = 20;

TEST(RegexTest, MarkingARowEndsAtItsDeadlineWithNothingMarked) {
  Regex regex(u"(x+x+)+y|z", true);
  RegexMatcher matcher(regex);
  // Each match is quick, but there are thousands. The clock moves a
  // millisecond each time it is read, once per match; 20 are allowed.
  const std::u16string row = RowOfRuns(8);
  const Deadline::Clock::time_point end{std::chrono::milliseconds(20)};
  EXPECT_EQ(matcher.FindAll(row, Deadline(end, SteppingClock(std::chrono::milliseconds(1)))),
            std::nullopt);
  EXPECT_EQ(matcher.FindAll(row)->size(), 2978u);  // no deadline: every match
  // A row with a few matches is marked whole within the same time.
  EXPECT_EQ(
      matcher.FindAll(u"xz xxz z", Deadline(end, SteppingClock(std::chrono::milliseconds(1)))),
      (std::vector<TextSpan>{{1, 1}, {5, 1}, {7, 1}}));
  EXPECT_EQ(matcher.limit_hits(), 0u);  // marking counts nothing
}

// One match may not take long either: marking gives up on a row where one
// match needs more than its own limit, far below the search's, which
// still finds the line.
TEST(RegexTest, MarkingGivesUpOnAMatchTheSearchStillFinds) {
  Regex regex(u"(x+x+)+y|z", true);
  RegexMatcher matcher(regex);
  const std::u16string line = std::u16string(kPastTheMarkingLimit, u'x') + u'z';
  EXPECT_TRUE(matcher.Matches(Utf16ToUtf8(line)));
  EXPECT_EQ(matcher.limit_hits(), 0u);
  EXPECT_EQ(matcher.FindAll(line), std::nullopt);
  EXPECT_EQ(matcher.FindAll(RowOfRuns(21)), std::nullopt);  // the report's row, at once
  // The search's own limit is back for the next line.
  EXPECT_TRUE(matcher.Matches(Utf16ToUtf8(line)));
  // Under the marking limit the same kind of match is marked.
  EXPECT_EQ(matcher.FindAll(std::u16string(10, u'x') + u'z'), (std::vector<TextSpan>{{10, 1}}));
}

// The literal prefilter (regexprefilter.h) scans caseless literals with
// ASCII folding and keeps "k" and "s" out of them. That is right only while
// no other ASCII letter has a caseless partner outside ASCII.
TEST(RegexTest, OnlyKAndSHaveCaselessPartnersOutsideAscii) {
  std::string beyond_ascii;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) AppendUtf8CodePoint(cp, beyond_ascii);
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    for (char16_t c : {letter, static_cast<char16_t>(letter - 0x20)}) {
      Regex regex(std::u16string(1, c), false);
      RegexMatcher matcher(regex);
      const bool has_partner = letter == u'k' || letter == u's';
      EXPECT_EQ(matcher.Matches(beyond_ascii), has_partner) << static_cast<char>(c);
    }
  }
}

}  // namespace
}  // namespace marvetta
