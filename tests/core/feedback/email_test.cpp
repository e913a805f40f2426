/*
 * Runs IsValidEmail over a table of addresses and compares each verdict with the expected one.
 * Every row of kEmailCases becomes a test of its own, so one failing address does not hide the
 * others. A new case needs only a new row.
 */
#include "core/feedback/email.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace marvetta {
namespace {

struct EmailCase {
  const char* name;
  std::string address;
  bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EmailCase.
void PrintTo(const EmailCase& c, std::ostream* os) { *os << c.name; }

class EmailTable : public ::testing::TestWithParam<EmailCase> {};

TEST_P(EmailTable, MatchesThePatternOverTheWholeAddress) {
  EXPECT_EQ(IsValidEmail(GetParam().address), GetParam().valid) << GetParam().address;
}

const EmailCase kEmailCases[] = {
    {"OneLetterOnEachSideAndOneAfterTheDot", "a@b.c", true},
    {"DottedPlusTaggedLocalPartAndSubdomains", "John.Doe+tag_1@mail-server.example.co.uk", true},
    {"BothLetterCases", "ABC@XYZ.Org", true},
    {"HyphenAtTheEdgesOfTheLabelAfterAt", "a@-b-.c", true},
    {"DigitsOnly", "1@2.3", true},
    {"TwoDotsInARowAfterTheFirstDot", "a@b..c", true},
    {"LocalPartOfPunctuationOnly", "._+-@b.c", true},
    {"NoDotAfterTheLabelThatFollowsAt", "a@b", false},
    {"EndsInADot", "a@b.c.", false},
    {"EndsInAHyphen", "a@b.c-", false},
    {"HoldsASpace", "a b@c.d", false},
    {"LeadingSpace", " a@b.c", false},
    {"LetterOutsideAsciiInTheLocalPart", "caf\xC3\xA9@b.c", false},
    {"LetterOutsideAsciiInTheDomain", "a@b\xC3\xA9.c", false},
    {"NothingBetweenAtAndTheFirstDot", "a@.c", false},
    {"NothingBeforeAt", "@b.c", false},
    {"TwoAtSigns", "a@@b.c", false},
    {"AtSignInTheDomain", "a@b.c@d.e", false},
    {"UnderscoreInTheLabelAfterAt", "a@b_c.d", false},
    {"ExclamationMarkInTheLocalPart", "a!b@c.d", false},
    {"Empty", "", false},
    {"NulInside", std::string("a@b.c\0d", 7), false},
    // PCRE's "$" without options also matches before a final line feed; the
    // window trims the address before it asks.
    {"FinalLineFeedAllowedByDollar", "a@b.c\n", true},
    {"LineFeedInside", "a@b.c\nd@e.f", false},
};

// GoogleTest requires these names to be unique within the suite and free of spaces, so they come
// from the name field, not the address.
INSTANTIATE_TEST_SUITE_P(Addresses, EmailTable, ::testing::ValuesIn(kEmailCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marvetta
