// A regular expression the line search tests decoded lines with: a PCRE2
// pattern in UTF mode ("." is one character), caseless unless the search
// is case-sensitive (caseless as PCRE2 folds: "k" also finds the Kelvin
// sign), compiled once with the JIT where the processor has one.
//
// Lines are given as WTF-8: the UTF-8 of the decoded line, where a lone
// UTF-16 surrogate (which the UTF-16 and UTF-7 decoders may produce) keeps
// its own three-byte form. Such a form is not UTF-8: the pattern matches
// around it, never through it, as PCRE2 treats invalid UTF. A line matches
// when the pattern matches anywhere in it; the line's break is never part
// of it.
//
// No line may hold a search for long: each match runs under PCRE2's match
// limit (and, without the JIT, its depth and heap limits) and a bounded JIT
// stack. A line that reaches a limit counts as not matching, and the
// matcher counts it.
//
// A Regex is immutable once built and may be shared by threads; each
// thread matches through a RegexMatcher of its own. Both are move-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/occurrences.h"

namespace marvetta {

// A pattern PCRE2 does not compile: "Invalid regular expression at
// character N: <PCRE2's message>", N counted in characters from 0 (the
// place PCRE2 names, often just after the fault).
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Regex {
 public:
  // Throws RegexError when the pattern does not compile.
  Regex(std::u16string_view pattern, bool case_sensitive);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The pattern as given, in UTF-8 (a lone surrogate as U+FFFD).
  const std::string& pattern() const { return pattern_; }
  bool case_sensitive() const { return case_sensitive_; }

 private:
  friend class RegexMatcher;
  struct Code;
  std::unique_ptr<Code> code_;
  std::string pattern_;
  bool case_sensitive_;
};

class RegexMatcher {
 public:
  // `regex` must outlive the matcher.
  explicit RegexMatcher(const Regex& regex);
  ~RegexMatcher();
  RegexMatcher(RegexMatcher&&) noexcept;
  RegexMatcher& operator=(RegexMatcher&&) noexcept;

  // Whether the pattern matches somewhere in the WTF-8 line. False also
  // when a limit was reached, which limit_hits() then counts.
  bool Matches(std::string_view line);

  // Where the pattern matches in a decoded line, left to right, each match
  // after the one before it, in UTF-16 code units (the window marks them).
  // An empty match marks nothing. nullopt when a match reached a limit,
  // uncounted, or `deadline` passed between two matches. Each match here
  // runs under a match limit far below the search's, so that one match
  // takes a few milliseconds at most.
  std::optional<std::vector<TextSpan>> FindAll(std::u16string_view line,
                                               const Deadline& deadline = {});

  // Lines that reached a limit so far.
  std::uint64_t limit_hits() const { return limit_hits_; }

 private:
  struct Scratch;
  const Regex* regex_;
  std::unique_ptr<Scratch> scratch_;
  std::uint64_t limit_hits_ = 0;
};

// The warning after a search in which `lines` lines reached a limit;
// `lines_text` is that number as the caller writes numbers.
std::string LimitHitsMessage(std::uint64_t lines, std::string_view lines_text);

}  // namespace marvetta
