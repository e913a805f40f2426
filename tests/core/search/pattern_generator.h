// Random regular expressions for the differential tests: literals from the
// test files' vocabulary (capitals, non-ASCII letters, "k" and "s" that fold
// beyond ASCII), classes, Unicode properties, anchors, quantifiers, groups
// and alternation, nested a little. Every pattern compiles.
#pragma once

#include <random>
#include <string>

namespace marvetta::testing_support {

class PatternGenerator {
 public:
  explicit PatternGenerator(unsigned seed) : rng_(seed) {}

  std::u16string Next() { return Alternation(0); }

 private:
  std::u16string Alternation(int depth) {
    std::u16string out = Sequence(depth);
    while (Chance(5)) out += u"|" + Sequence(depth);
    return out;
  }

  std::u16string Sequence(int depth) {
    std::u16string out;
    for (int n = 1 + Below(3); n > 0; --n) out += Item(depth);
    return out;
  }

  std::u16string Item(int depth) {
    if (Chance(8)) return Pick({u"^", u"$", u"\\b", u"\\B"});
    std::u16string atom;
    if (depth < 2 && Chance(5)) {
      atom = (Chance(2) ? u"(" : u"(?:") + Alternation(depth + 1) + u")";
    } else if (Chance(2)) {
      atom = Pick({u"error", u"ERROR", u"Err", u"e", u"r", u"x", u" ", u"line 7", u"disk", u"s",
                   u"K", u"caf\u00e9", u"\u00c9rror", u"\u20ac", u"\U0001F600", u"\\x{FFFD}",
                   u"\\.", u"\\[", u":"});
    } else {
      atom =
          Pick({u".", u"\\d", u"\\w", u"\\s", u"\\S", u"[a-z]", u"[^ ]", u"[eE]", u"[^\\x00-\\x7F]",
                u"\\p{L}", u"\\p{Lu}", u"\\P{L}", u"[\\x{1F600}\\x{E9}]", u"\\N", u"\\x{0}"});
    }
    if (Chance(3)) atom += Pick({u"*", u"+", u"?", u"{2}", u"{1,3}", u"{1,}", u"*?", u"{0,2}"});
    return atom;
  }

  bool Chance(int one_in) { return rng_() % static_cast<unsigned>(one_in) == 0; }
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  template <std::size_t N>
  std::u16string Pick(const char16_t* const (&items)[N]) {
    return items[rng_() % N];
  }

  std::mt19937 rng_;
};

}  // namespace marvetta::testing_support
