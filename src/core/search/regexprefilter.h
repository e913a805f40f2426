// The literal prefilter of the regular-expression search: a few ASCII
// strings, one of which every line the pattern matches must contain, so
// that the byte scans can skip the lines that hold none of them and the
// pattern runs on the others only.
//
// The literals are read from the pattern's text by a small parser that
// knows plain characters, escaped punctuation, classes, groups,
// alternation and quantifiers, and gives up (no literals: every line is
// tested) at anything else: options set inside the pattern, lookaround,
// backreferences, \Q...\E, escapes of code points or properties, verbs.
// Giving up is always right; a literal that a match can lack never is.
//
// Only ASCII characters go into a literal, so that its bytes or units occur
// in the raw data exactly where they occur in the decoded lines, in every
// encoding. Caseless, a literal holds no "k" or "s": PCRE2 folds these to
// the Kelvin sign and the long s, which an ASCII scan would miss; the other
// ASCII letters have no partner outside ASCII, and the scans fold them.
//
// Pure functions; a finder is for one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/search/regex.h"
#include "core/text/bytescan.h"

namespace marvetta {

struct PatternLiterals {
  // At most a few; empty when none is known.
  std::vector<std::string> literals;
  // The pattern is nothing but the literals or an alternation of them: a
  // line matches exactly when it holds one, and the pattern need not be
  // asked.
  bool decide = false;
};

PatternLiterals RequiredLiterals(const Regex& pattern);

// Finds the first place where any of the literals starts. Within one run of
// calls (after Restart) `begin` may only grow and `end` stays the same:
// each literal's last place is kept until the search passes it.
template <typename Lane>
class LiteralSetFinder {
 public:
  // `fold` and `swapped` as for scan::Finder.
  LiteralSetFinder(const std::vector<std::string>& literals, bool fold, bool swapped);

  // Forgets the places found: a new range of data follows.
  void Restart();

  // The first place in [begin, end) where a literal starts and ends by
  // `end`, or nullptr.
  const Lane* Find(const Lane* begin, const Lane* end);

 private:
  std::vector<scan::Finder<Lane>> finders_;
  std::vector<const Lane*> found_;  // per literal: its next place, `end` for none
};

}  // namespace marvetta
