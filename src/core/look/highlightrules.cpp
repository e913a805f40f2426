/*
 * Turns a list of highlight rules into the colours of one row, and picks and stores those rules.
 * The constructor keeps the rules that can colour something and compiles their patterns; Colour
 * then runs them over a row from the top of the list down. Whole-row rules settle the row's own
 * colours on the way, while other matches are collected as ranked pieces that Flatten cuts into
 * sorted, separate spans. The text form written by RuleToText is read back by RuleFromText, and
 * both lean on the same colour notation.
 */
#include "core/look/highlightrules.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/text/utf.h"

namespace marvetta {
namespace {

// Folds single bytes without regard to locale, so the bytes of a non-ASCII UTF-8 character pass
// through unchanged.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ColourText(const std::optional<Rgb>& colour) {
  return colour ? RgbText(*colour) : "-";
}

// A coloured place found by rule `rank` (0 the highest).
struct Piece {
  std::size_t start;
  std::size_t end;
  std::size_t rank;
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
};

// The pieces flattened into places that do not overlap, each colour from
// the highest-ranked piece over it that gives one: a sweep over the
// pieces' edges, keeping the pieces over the current place by rank.
std::vector<ColouredSpan> Flatten(const std::vector<Piece>& pieces) {
  // One end of a piece. With rank 1 red over 0..5 and rank 0 blue over 3..8 (ends exclusive), the
  // edges 0, 3, 5, 8 give red 0..3, blue 3..5 and blue 5..8, the last two joined into 3..8.
  struct Edge {
    std::size_t at;
    bool opens;
    std::size_t piece;
  };
  std::vector<Edge> edges;
  edges.reserve(pieces.size() * 2);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    edges.push_back({pieces[i].start, true, i});
    edges.push_back({pieces[i].end, false, i});
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.at < b.at; });
  // Ordered by rank, so begin() is the winner. The piece index keeps two matches of the same rule
  // apart, so closing one does not remove the other.
  std::set<std::pair<std::size_t, std::size_t>> foregrounds, backgrounds;  // (rank, piece)
  std::vector<ColouredSpan> spans;
  for (std::size_t e = 0; e < edges.size();) {
    const std::size_t at = edges[e].at;
    // Takes in every edge at this place before a span is made, so a span always reaches to a later
    // place and is never empty.
    for (; e < edges.size() && edges[e].at == at; ++e) {
      const Piece& piece = pieces[edges[e].piece];
      const std::pair<std::size_t, std::size_t> key{piece.rank, edges[e].piece};
      if (piece.foreground) edges[e].opens ? (void)foregrounds.insert(key) : (void)foregrounds.erase(key);
      if (piece.background) edges[e].opens ? (void)backgrounds.insert(key) : (void)backgrounds.erase(key);
    }
    // After the last edge there is no next edge to end a span at, and where no colour is open the
    // row's own colours show, so neither gives a span.
    if (e == edges.size() || (foregrounds.empty() && backgrounds.empty())) continue;
    ColouredSpan span{{at, edges[e].at - at}, std::nullopt, std::nullopt};
    if (!foregrounds.empty()) span.foreground = pieces[foregrounds.begin()->second].foreground;
    if (!backgrounds.empty()) span.background = pieces[backgrounds.begin()->second].background;
    // Without this join, an edge of a covered, lower-ranked piece would split a span whose colours
    // do not change there.
    if (!spans.empty() && spans.back().span.start + spans.back().span.length == at &&
        spans.back().foreground == span.foreground && spans.back().background == span.background)
      spans.back().span.length += span.span.length;
    else
      spans.push_back(span);
  }
  return spans;
}

}  // namespace

// Each byte gives its high then its low four bits: 26 is 1 and 10, written "1a".
std::string RgbText(Rgb colour) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t part : {colour.red, colour.green, colour.blue}) {
    text += kDigits[part >> 4];
    text += kDigits[part & 15];
  }
  return text;
}

std::optional<Rgb> ParseRgb(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint8_t parts[3];
  for (int p = 0; p < 3; ++p) {
    int value = 0;
    for (int d = 0; d < 2; ++d) {
      const char c = FoldAscii(text[1 + 2 * p + d]);
      // -1 marks a character that is no hex digit. Two digits reach at most 15 * 16 + 15 = 255, so
      // the cast to a byte below loses nothing.
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    parts[p] = static_cast<std::uint8_t>(value);
  }
  return Rgb{parts[0], parts[1], parts[2]};
}

std::optional<std::string> RuleError(const HighlightRule& rule) {
  if (!rule.regex) return std::nullopt;
  try {
    // Compiled only to see whether it throws; the result is dropped at once. Exceptions other than
    // RegexError go on to the caller.
    Regex(rule.text, rule.case_sensitive);
  } catch (const RegexError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

struct RowHighlighter::Compiled {
  HighlightRule rule;
  // On the heap, so its address stays the same when rules_ grows and moves its entries. Declared
  // before the matcher, so it is destroyed after it.
  std::unique_ptr<Regex> regex;  // held apart: the matcher points to it
  std::unique_ptr<RegexMatcher> matcher;
};

// Defaulted here and not in the header, because the vector's members need Compiled to be a
// complete type.
RowHighlighter::RowHighlighter() = default;
RowHighlighter::~RowHighlighter() = default;
RowHighlighter::RowHighlighter(RowHighlighter&&) noexcept = default;
RowHighlighter& RowHighlighter::operator=(RowHighlighter&&) noexcept = default;

RowHighlighter::RowHighlighter(const std::vector<HighlightRule>& rules) {
  for (const HighlightRule& rule : rules) {
    // Skipped rules are not compiled, so a bad pattern in a disabled rule does not throw. The rest
    // keep their order, which Colour uses as their rank.
    if (!rule.enabled || rule.text.empty() || (!rule.foreground && !rule.background)) continue;
    Compiled compiled{rule, nullptr, nullptr};
    if (rule.regex) {
      compiled.regex = std::make_unique<Regex>(rule.text, rule.case_sensitive);
      compiled.matcher = std::make_unique<RegexMatcher>(*compiled.regex);
    }
    rules_.push_back(std::move(compiled));
  }
}

bool RowHighlighter::empty() const { return rules_.empty(); }

std::optional<RowColours> RowHighlighter::Colour(std::u16string_view row,
                                                 const Deadline& deadline) {
  RowColours colours;
  std::vector<Piece> pieces;
  for (std::size_t rank = 0; rank < rules_.size(); ++rank) {
    Compiled& compiled = rules_[rank];
    const HighlightRule& rule = compiled.rule;
    // A whole-row rule below the row's colours found so far adds nothing.
    if (rule.whole_row && (colours.foreground || !rule.foreground) &&
        (colours.background || !rule.background))
      continue;
    const std::optional<std::vector<TextSpan>> found =
        compiled.matcher ? compiled.matcher->FindAll(row, deadline)
                         : FindOccurrences(row, rule.text, rule.case_sensitive, deadline);
    // One rule that cannot finish discards the whole row's result, including colours already found
    // by higher rules.
    if (!found) return std::nullopt;
    if (found->empty()) continue;
    if (rule.whole_row) {
      // Rules come highest first, so a colour once set stays. If the first gives only red text and
      // the second blue text on yellow, the row is red on yellow.
      if (!colours.foreground) colours.foreground = rule.foreground;
      if (!colours.background) colours.background = rule.background;
      continue;
    }
    for (const TextSpan& span : *found)
      pieces.push_back({span.start, span.start + span.length, rank, rule.foreground,
                        rule.background});
  }
  colours.spans = Flatten(pieces);
  return colours;
}

bool GlobMatches(std::string_view pattern, std::string_view text) {
  // Greedy with one step back: a "*" that was followed by a failure takes
  // one character more, and only the last "*" is ever gone back to.
  std::size_t p = 0, t = 0;
  // Going back to the last "*" is enough, since the part before it already matched as early as it
  // could. For "*.log" on "a.b.log", the first dot fits but "b" is not "l", so the star grows
  // until it holds "a.b".
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The order of the sets decides, not how closely a pattern fits. The result points into `sets`, so
// it is valid only while that vector is left unchanged.
const RuleSet* ChooseRuleSet(const std::vector<RuleSet>& sets, std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const RuleSet& set : sets)
    for (const std::string& pattern : set.file_patterns)
      if (GlobMatches(pattern, name) || GlobMatches(pattern, path)) return &set;
  // Reached only when no pattern fits, so a "Default" set needs no patterns of its own; its name
  // is compared case-sensitively.
  for (const RuleSet& set : sets)
    if (set.name == kDefaultRuleSetName) return &set;
  return nullptr;
}

std::string RuleToText(const HighlightRule& rule) {
  auto flag = [](bool on) { return on ? "1" : "0"; };
  return std::string("regex=") + flag(rule.regex) + " case=" + flag(rule.case_sensitive) +
         " row=" + flag(rule.whole_row) + " on=" + flag(rule.enabled) +
         " fg=" + ColourText(rule.foreground) + " bg=" + ColourText(rule.background) +
         " text=" + Utf16ToUtf8(rule.text);
}

std::optional<HighlightRule> RuleFromText(std::string_view text) {
  HighlightRule rule;
  // Slots 0 to 3 are the flags in kFlags order, 4 is the foreground and 5 the background. Fields
  // may come in any order, but each must appear.
  bool seen[6] = {};
  constexpr std::string_view kFlags[] = {"regex=", "case=", "row=", "on="};
  bool* const flags[] = {&rule.regex, &rule.case_sensitive, &rule.whole_row, &rule.enabled};
  // Stops at the first field that begins with "text=", so spaces or a further "text=" inside the
  // rule's text are kept.
  while (!text.starts_with("text=")) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view field = text.substr(0, space);
    text.remove_prefix(space + 1);
    bool known = false;
    for (int f = 0; f < 4; ++f) {
      if (!field.starts_with(kFlags[f])) continue;
      const std::string_view value = field.substr(kFlags[f].size());
      if (value != "0" && value != "1") return std::nullopt;
      *flags[f] = value == "1";
      known = seen[f] = true;
    }
    for (int c = 0; c < 2 && !known; ++c) {
      const std::string_view key = c == 0 ? "fg=" : "bg=";
      if (!field.starts_with(key)) continue;
      const std::string_view value = field.substr(key.size());
      std::optional<Rgb>& colour = c == 0 ? rule.foreground : rule.background;
      // "-" is tested first because ParseRgb would reject it; it leaves the colour unset.
      if (value != "-" && !(colour = ParseRgb(value))) return std::nullopt;
      known = seen[4 + c] = true;
    }
    if (!known) return std::nullopt;
  }
  if (!std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; })) return std::nullopt;
  rule.text = Utf8ToUtf16(text.substr(5));
  return rule;
}

}  // namespace marvetta
