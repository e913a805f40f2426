/*
 * Pins the display text of counts and of seconds through two tables of named cases. FormatCount
 * groups an integer's digits by three with a separator given by the caller; FormatSeconds writes
 * three decimals behind a decimal separator, also the caller's.
 */
#include "core/text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace marvetta {
namespace {

// The separator is a string and not a single char, because it may take several bytes in UTF-8, as
// U+202F does, or be empty.
struct CountCase {
  const char* name;
  std::int64_t count;
  const char* separator;
  const char* text;
};

class FormatCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(FormatCountTest, GroupsDigitsByThree) {
  const CountCase& c = GetParam();
  EXPECT_EQ(FormatCount(c.count, c.separator), c.text);
}

// The sign does not count as a digit, so -999 gets no separator. The smallest int64 is a case of
// its own: its magnitude, 9223372036854775808, does not fit in int64, so negating the signed value
// first would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatCountTest,
    ::testing::Values(CountCase{"zero", 0, ",", "0"},
                      CountCase{"under_a_thousand_has_no_separator", 999, ",", "999"},
                      CountCase{"a_thousand", 1000, ",", "1,000"},
                      CountCase{"millions", 1234567, ",", "1,234,567"},
                      CountCase{"the_row_cap", 100000000, ",", "100,000,000"},
                      CountCase{"a_dot_separator", 100000001, ".", "100.000.001"},
                      CountCase{"a_multibyte_separator", 1234567, "\u202F", "1\u202F234\u202F567"},
                      CountCase{"an_empty_separator", 1234567, "", "1234567"},
                      CountCase{"negative", -1234567, ",", "-1,234,567"},
                      CountCase{"negative_under_a_thousand", -999, ",", "-999"},
                      CountCase{"the_largest", std::numeric_limits<std::int64_t>::max(), ",",
                                "9,223,372,036,854,775,807"},
                      CountCase{"the_smallest", std::numeric_limits<std::int64_t>::min(), ",",
                                "-9,223,372,036,854,775,808"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the separator stands between seconds and decimals; the whole seconds are not grouped, as
// "12345.678" shows.
struct SecondsCase {
  const char* name;
  double seconds;
  const char* separator;
  const char* text;
};

class FormatSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(FormatSecondsTest, ShowsThreeDecimals) {
  const SecondsCase& c = GetParam();
  EXPECT_EQ(FormatSeconds(c.seconds, c.separator), c.text);
}

// Values are rounded, not cut off, and a carry must reach the whole part: 1.9996 becomes 2.000,
// whereas a fraction rounded on its own would reach 1000 and need a fourth digit.
INSTANTIATE_TEST_SUITE_P(Cases, FormatSecondsTest,
                         ::testing::Values(SecondsCase{"zero", 0.0, ".", "0.000"},
                                           SecondsCase{"a_leading_zero", 0.25, ".", "0.250"},
                                           SecondsCase{"rounds_up", 12.3456, ".", "12.346"},
                                           SecondsCase{"rounds_down", 1.0004, ".", "1.000"},
                                           SecondsCase{"rounds_into_the_next_second", 1.9996, ".",
                                                       "2.000"},
                                           SecondsCase{"a_comma_separator", 0.5, ",", "0,500"},
                                           SecondsCase{"large", 12345.678, ".", "12345.678"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvetta
