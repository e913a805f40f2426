/*
 * Checks how highlighting rules turn one row of text into colours, and how a set of rules is
 * chosen for a file and stored as text. Small builders make the rules, and ColoursOf puts a list
 * of them into a fresh RowHighlighter for a single row, so no state passes between its calls. The
 * results are a row foreground, a row background and spans in row order, where a span has a start,
 * a length and two optional colours. Refused patterns, a deadline that passes and the glob matcher
 * have tests of their own.
 */
#include "core/look/highlightrules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace marvetta {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kGrey{128, 128, 128};

// Sets only the text and the colours. The tests count on the defaults of the other fields:
// enabled, caseless, literal, and colouring the match rather than the row.
HighlightRule Text(std::u16string text, std::optional<Rgb> foreground,
                   std::optional<Rgb> background = std::nullopt) {
  HighlightRule rule;
  rule.text = std::move(text);
  rule.foreground = foreground;
  rule.background = background;
  return rule;
}

HighlightRule Row(HighlightRule rule) {
  rule.whole_row = true;
  return rule;
}

HighlightRule Pattern(std::u16string pattern, std::optional<Rgb> foreground,
                      std::optional<Rgb> background = std::nullopt) {
  HighlightRule rule = Text(std::move(pattern), foreground, background);
  rule.regex = true;
  return rule;
}

// value() throws when Colour gives no result, so a row given up for time fails the test instead of
// passing for one without colours.
RowColours ColoursOf(const std::vector<HighlightRule>& rules, std::u16string_view row) {
  RowHighlighter highlighter(rules);
  return highlighter.Colour(row).value();
}

TEST(HighlightRulesTest, ARuleColoursEachMatchAsTheSearchFindsIt) {
  EXPECT_EQ(ColoursOf({Text(u"error", kRed)}, u"Error, then ERROR"),
            (RowColours{{}, {}, {{{0, 5}, kRed, {}}, {{12, 5}, kRed, {}}}}));
  HighlightRule exact = Text(u"error", kRed);
  exact.case_sensitive = true;
  EXPECT_TRUE(ColoursOf({exact}, u"Error, then ERROR").empty());
}

TEST(HighlightRulesTest, TheRuleHigherInTheListWinsColourByColour) {
  // "timeout" (red on nothing) above "out" (blue on yellow): over "out" the
  // foreground is the first rule's, the background the second's.
  const RowColours colours =
      ColoursOf({Text(u"timeout", kRed), Text(u"out", kBlue, kYellow)}, u"a timeout, out");
  // "timeout" covers 2 to 8 and the "out" inside it 6 to 8, so the match is cut into {2, 4} with
  // one rule and {6, 3} with both. The "out" at 11 stands alone and takes both colours of its own
  // rule.
  EXPECT_EQ(colours.spans, (std::vector<ColouredSpan>{{{2, 4}, kRed, {}},
                                                      {{6, 3}, kRed, kYellow},
                                                      {{11, 3}, kBlue, kYellow}}));
  // The other order: "out" wins where both are.
  const RowColours reversed =
      ColoursOf({Text(u"out", kBlue, kYellow), Text(u"timeout", kRed)}, u"a timeout, out");
  EXPECT_EQ(reversed.spans, (std::vector<ColouredSpan>{{{2, 4}, kRed, {}},
                                                       {{6, 3}, kBlue, kYellow},
                                                       {{11, 3}, kBlue, kYellow}}));
}

TEST(HighlightRulesTest, WholeRowRulesGiveTheRowsColoursUnderTheMatches) {
  const RowColours colours = ColoursOf(
      {Text(u"disk", kBlue), Row(Text(u"error", {}, kYellow)), Row(Text(u"disk", kGrey, kRed))},
      u"error: disk full");
  // The background from the first row rule, the foreground from the next.
  EXPECT_EQ(colours.foreground, kGrey);
  // The red of the second row rule is dropped, because the row rule above it has already set a
  // background.
  EXPECT_EQ(colours.background, kYellow);
  // A span holds only what the match rules set. Its background stays empty, and the row's yellow
  // is not copied into it.
  EXPECT_EQ(colours.spans, (std::vector<ColouredSpan>{{{7, 4}, kBlue, {}}}));
  // A row rule that does not match colours nothing.
  EXPECT_TRUE(ColoursOf({Row(Text(u"warn", kGrey))}, u"error").empty());
}

TEST(HighlightRulesTest, PatternsUseTheSearchsMatcher) {
  EXPECT_EQ(ColoursOf({Pattern(u"status=5\\d\\d", kRed)}, u"GET / status=503 took=3").spans,
            (std::vector<ColouredSpan>{{{6, 10}, kRed, {}}}));
  // Caseless as the search's patterns are, unless case-sensitive.
  EXPECT_EQ(ColoursOf({Pattern(u"err(or)?", kRed)}, u"ERR").spans,
            (std::vector<ColouredSpan>{{{0, 3}, kRed, {}}}));
}

TEST(HighlightRulesTest, DisabledEmptyAndColourlessRulesColourNothing) {
  HighlightRule off = Text(u"a", kRed);
  off.enabled = false;
  // Each rule is left out for a different reason: switched off, no text to find, no colour to
  // give.
  RowHighlighter highlighter({off, Text(u"", kRed), Text(u"a", std::nullopt)});
  EXPECT_TRUE(highlighter.empty());
  EXPECT_TRUE(highlighter.Colour(u"aaa").value().empty());
}

TEST(HighlightRulesTest, APatternThatDoesNotCompileIsRefusedWithPcre2sMessage) {
  const HighlightRule broken = Pattern(u"a(b", kRed);
  const std::optional<std::string> error = RuleError(broken);
  // The lines below dereference the message, so the test must stop here if there is none.
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Invalid regular expression at character"), std::string::npos) << *error;
  EXPECT_NE(error->find("missing closing parenthesis"), std::string::npos) << *error;
  // The constructor throws for the same rule, so RuleError is how a rule can be checked without an
  // exception.
  EXPECT_THROW(RowHighlighter({broken}), RegexError);
  EXPECT_EQ(RuleError(Pattern(u"a(b)", kRed)), std::nullopt);
  EXPECT_EQ(RuleError(Text(u"a(b", kRed)), std::nullopt);
}

TEST(HighlightRulesTest, ARowPastItsDeadlineIsDrawnPlain) {
  // This clock moves one millisecond at each reading, so the deadline passes after a few readings
  // however fast the machine is. The time sits behind a shared_ptr so that copies of the lambda
  // advance the same clock.
  auto now = std::make_shared<Deadline::Clock::time_point>();
  const Deadline deadline(Deadline::Clock::time_point{std::chrono::milliseconds(5)},
                          [now] { return *now += std::chrono::milliseconds(1); });
  // The only match starts at 59,800, and every start before it fails only after 200 letters, so
  // the search has much to do before it can answer.
  RowHighlighter highlighter({Text(std::u16string(200, u'a') + u'b', kRed)});
  EXPECT_EQ(highlighter.Colour(std::u16string(60'000, u'a') + u'b', deadline), std::nullopt);
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool fits;
};

TEST(HighlightRulesTest, GlobsFitWholeNames) {
  // A star takes any run of characters, even an empty one or one with slashes, while a question
  // mark takes exactly one. Case is ignored.
  const GlobCase cases[] = {
      {"*.log", "app.log", true},         {"*.log", "app.log.1", false},
      {"*nginx*", "/var/log/nginx/error.log", true},
      {"app-?.log", "app-1.log", true},   {"app-?.log", "app-12.log", false},
      {"*.LOG", "x.log", true},           {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},         {"", "", true},
      {"*", "", true},
  };
  for (const GlobCase& c : cases) EXPECT_EQ(GlobMatches(c.pattern, c.text), c.fits) << c.pattern << " " << c.text;
}

TEST(HighlightRulesTest, TheFirstSetWhosePatternFitsIsChosenElseTheDefault) {
  // The default set has no patterns and stands before Logs, which shows that reaching it does not
  // end the search.
  const std::vector<RuleSet> sets = {
      {"Web", {"*nginx*", "access*.log"}, {}},
      {std::string(kDefaultRuleSetName), {}, {}},
      {"Logs", {"*.log"}, {}},
  };
  EXPECT_EQ(ChooseRuleSet(sets, "/var/log/nginx/error.log")->name, "Web");
  // "access*.log" has no leading star and a glob must fit the whole string, so this holds only if
  // the file name is tried without its directory. The line above needs the full path, as "nginx"
  // is in the directory.
  EXPECT_EQ(ChooseRuleSet(sets, "/srv/access-2024.log")->name, "Web");
  EXPECT_EQ(ChooseRuleSet(sets, "/srv/app.log")->name, "Logs");
  EXPECT_EQ(ChooseRuleSet(sets, "C:\\logs\\app.txt")->name, "Default");
  EXPECT_EQ(ChooseRuleSet({sets[2]}, "/srv/app.txt"), nullptr);
}

TEST(HighlightRulesTest, RulesGoToTextAndBack) {
  HighlightRule rule = Pattern(u"caf\u00e9 = (\\d+) text=x", kRed, std::nullopt);
  rule.case_sensitive = true;
  rule.whole_row = true;
  rule.enabled = false;
  const std::string text = RuleToText(rule);
  // The text comes last, so everything after the first "text=" belongs to it, even spaces and a
  // second "text=". An unset colour is written as "-".
  EXPECT_EQ(text, "regex=1 case=1 row=1 on=0 fg=#ff0000 bg=- text=caf\xc3\xa9 = (\\d+) text=x");
  EXPECT_EQ(RuleFromText(text), rule);
  const HighlightRule plain = Text(u"", std::nullopt, kGrey);
  EXPECT_EQ(RuleFromText(RuleToText(plain)), plain);
  // In order: nothing at all, only the text, no background, a flag that is neither 0 nor 1, a
  // colour by name, and an unknown field.
  for (const char* broken :
       {"", "text=x", "regex=1 case=1 row=1 on=0 fg=#ff0000 text=x",
        "regex=2 case=1 row=1 on=0 fg=#ff0000 bg=- text=x",
        "regex=1 case=1 row=1 on=0 fg=red bg=- text=x",
        "regex=1 case=1 row=1 on=0 fg=- bg=- size=3 text=x"})
    EXPECT_EQ(RuleFromText(broken), std::nullopt) << broken;
  EXPECT_EQ(ParseRgb("#A0b1C2"), (Rgb{0xa0, 0xb1, 0xc2}));
  EXPECT_EQ(RgbText({0xa0, 0xb1, 0xc2}), "#a0b1c2");
}

}  // namespace
}  // namespace marvetta
