// Highlight rules: what a user asks to be coloured in the rows shown. A rule
// is a text (found as the search finds it: ordinal, "A".."Z" folded unless
// case-sensitive) or a regular expression (the search's PCRE2 matcher and
// limits, regex.h), with a foreground and a background colour, each
// optional, that colour either its matches or the whole row.
//
// Order: the rules form a list, and where two rules colour the same place
// the one higher in the list wins, colour by colour (a rule that gives no
// background leaves the background to the next rule that does). A row's own
// colours come from its whole-row rules; the matches' colours are drawn over
// them, whatever their order, as a match is the more particular of the two.
// Disabled rules and rules with no text colour nothing.
//
// Rule sets are named lists of rules, each tied to file-name patterns
// ("*nginx*", "*.log"; "*" any run of characters, "/" included, "?" one
// character, letters in either case); a log opened gets the first set one
// of whose patterns fits its path or its file name, else the set named
// "Default".
//
// RowHighlighter compiles a list once and colours rows one at a time, each
// within a Deadline, so that no rule can hold a paint. It is move-only and
// used by one thread at a time; the other types are plain values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/occurrences.h"
#include "core/search/regex.h"

namespace marvetta {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

// "#rrggbb" (lower case).
std::string RgbText(Rgb colour);
// A colour written "#rrggbb" or "#RRGGBB"; nullopt for anything else.
std::optional<Rgb> ParseRgb(std::string_view text);

struct HighlightRule {
  std::u16string text;  // the text, or the pattern
  bool regex = false;
  bool case_sensitive = false;
  std::optional<Rgb> foreground;  // none: as the row would be drawn
  std::optional<Rgb> background;
  bool whole_row = false;  // colours the row of a match, not the match
  bool enabled = true;

  bool operator==(const HighlightRule&) const = default;
};

// The message PCRE2 gives for the rule's pattern (RegexError's text), or
// nullopt when the rule is no regular expression or compiles.
std::optional<std::string> RuleError(const HighlightRule& rule);

// A place of a row and the colours it is drawn in.
struct ColouredSpan {
  TextSpan span;
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;

  bool operator==(const ColouredSpan&) const = default;
};

// How one row is drawn: its own colours, and over them its coloured
// places, in order, none overlapping; none where nothing applies.
struct RowColours {
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  std::vector<ColouredSpan> spans;

  bool empty() const { return !foreground && !background && spans.empty(); }
  bool operator==(const RowColours&) const = default;
};

class RowHighlighter {
 public:
  // No rules: every row plain.
  RowHighlighter();
  // Compiles the enabled rules. Throws RegexError (with PCRE2's message)
  // for a pattern that does not compile.
  explicit RowHighlighter(const std::vector<HighlightRule>& rules);
  ~RowHighlighter();
  RowHighlighter(RowHighlighter&&) noexcept;
  RowHighlighter& operator=(RowHighlighter&&) noexcept;

  bool empty() const;

  // The colours of `row`; nullopt when `deadline` passed first (the row is
  // then drawn plain) or a pattern reached its match limit there.
  std::optional<RowColours> Colour(std::u16string_view row, const Deadline& deadline = {});

 private:
  struct Compiled;
  std::vector<Compiled> rules_;
};

struct RuleSet {
  std::string name;
  std::vector<std::string> file_patterns;
  std::vector<HighlightRule> rules;

  bool operator==(const RuleSet&) const = default;
};

inline constexpr std::string_view kDefaultRuleSetName = "Default";

// Whether `pattern` fits the whole of `text` (see above).
bool GlobMatches(std::string_view pattern, std::string_view text);

// The set for the log at `path`: the first whose patterns fit its path or
// its file name, else the one named "Default"; null when neither is there.
const RuleSet* ChooseRuleSet(const std::vector<RuleSet>& sets, std::string_view path);

// One rule as one line of text, for the settings file: "regex=1 case=0
// row=0 on=1 fg=#rrggbb bg=- text=...", the text last and taken to the
// line's end as UTF-8 ("-" for a colour not given).
std::string RuleToText(const HighlightRule& rule);
// The rule of such a line; nullopt when it is not one.
std::optional<HighlightRule> RuleFromText(std::string_view text);

}  // namespace marvetta
