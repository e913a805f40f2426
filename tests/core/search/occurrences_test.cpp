#include "core/search/occurrences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace marvetta {
namespace {

struct OccurrenceCase {
  const char* name;
  std::u16string line;
  std::u16string text;
  bool case_sensitive;
  std::vector<TextSpan> spans;
};

void PrintTo(const OccurrenceCase& c, std::ostream* os) { *os << c.name; }

class Occurrences : public ::testing::TestWithParam<OccurrenceCase> {};

TEST_P(Occurrences, AreFoundByTheSearchsRule) {
  const OccurrenceCase& c = GetParam();
  EXPECT_EQ(FindOccurrences(c.line, c.text, c.case_sensitive), c.spans);
}

const OccurrenceCase kCases[] = {
    {"every_occurrence_left_to_right", u"error: an error", u"error", true, {{0, 5}, {10, 5}}},
    {"ascii_capitals_fold_unless_case_sensitive",
     u"Error ERROR",
     u"error",
     false,
     {{0, 5}, {6, 5}}},
    {"case_sensitive_is_exact", u"Error ERROR error", u"error", true, {{12, 5}}},
    {"only_ascii_letters_fold", u"\u00c9t\u00e9 \u00e9t\u00e9", u"\u00e9t\u00e9", false, {{4, 3}}},
    {"occurrences_do_not_overlap", u"aaaa", u"aa", true, {{0, 2}, {2, 2}}},
    {"an_empty_text_marks_nothing", u"anything", u"", false, {}},
    {"a_text_longer_than_the_line", u"ab", u"abc", false, {}},
};

INSTANTIATE_TEST_SUITE_P(Search, Occurrences, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock that moves on a millisecond each time it is read.
Deadline::Now SteppingClock() {
  auto now = std::make_shared<Deadline::Clock::time_point>();
  return [now] { return *now += std::chrono::milliseconds(1); };
}

TEST(OccurrencesTest, ALongRowEndsAtItsDeadlineWithNothingFound) {
  // A long text that almost matches at every place of a long row.
  const std::u16string text = std::u16string(200, u'a') + u'b';
  const std::u16string row = std::u16string(60'000, u'a') + u'b';
  const Deadline::Clock::time_point end{std::chrono::milliseconds(5)};
  EXPECT_EQ(FindOccurrences(row, text, true, Deadline(end, SteppingClock())), std::nullopt);
  EXPECT_EQ(FindOccurrences(row, text, true), (std::vector<TextSpan>{{59'800, 201}}));
  // A short row is searched whole before its deadline.
  EXPECT_EQ(FindOccurrences(u"aab ab", u"AB", false, Deadline(end, SteppingClock())),
            (std::vector<TextSpan>{{1, 2}, {4, 2}}));
}

// Stretches meet without a gap: an occurrence across their seam is found.
TEST(OccurrencesTest, AnOccurrenceAcrossAStretchSeamIsFound) {
  for (std::size_t at : {4090u, 4095u, 4096u, 8190u, 8192u}) {
    std::u16string row(9000, u'.');
    row.replace(at, 5, u"error");
    EXPECT_EQ(FindOccurrences(row, u"error", true), (std::vector<TextSpan>{{at, 5}})) << at;
  }
}

}  // namespace
}  // namespace marvetta
