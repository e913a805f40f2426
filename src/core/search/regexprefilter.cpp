#include "core/search/regexprefilter.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace marvetta {

namespace {

// More literals than this cost more scans than testing every line.
constexpr std::size_t kMostLiterals = 4;

// What is known of a piece of the pattern.
struct Piece {
  std::vector<std::string> required = {};  // one of them is in every match; empty: nothing known
  std::optional<std::string> exact = {};   // the piece matches exactly this ASCII text
  bool exact_set = false;                  // it matches exactly the texts of `required`
  bool zero_width = false;                 // an assertion: it matches no character
};

// Of the candidate sets, the one with the longest shortest literal, then
// the smallest; an empty set when there is none.
std::vector<std::string> Best(const std::vector<std::vector<std::string>>& candidates) {
  std::vector<std::string> best;
  std::size_t best_shortest = 0;
  for (const std::vector<std::string>& set : candidates) {
    if (set.empty() || set.size() > kMostLiterals) continue;
    std::size_t shortest = std::min_element(set.begin(), set.end(), [](auto& a, auto& b) {
                             return a.size() < b.size();
                           })->size();
    if (shortest == 0) continue;
    if (shortest > best_shortest || (shortest == best_shortest && set.size() < best.size())) {
      best = set;
      best_shortest = shortest;
    }
  }
  return best;
}

// A recursive-descent reader of the pattern's text that stops (failed_) at
// anything it does not know.
class LiteralReader {
 public:
  LiteralReader(std::string_view pattern, bool caseless) : p_(pattern), caseless_(caseless) {}

  PatternLiterals Read() {
    Piece piece = Alternation();
    if (failed_ || at_ != p_.size() || piece.required.size() > kMostLiterals) return {};
    return {piece.required, piece.exact_set};
  }

 private:
  struct Repeat {
    std::size_t least = 1;
    bool once = true;  // exactly one time
  };

  bool AtEnd() const { return at_ >= p_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return at_ + ahead < p_.size() ? p_[at_ + ahead] : '\0';
  }
  Piece Fail() {
    failed_ = true;
    return {};
  }

  Piece Alternation() {
    std::vector<Piece> branches{Sequence()};
    while (!failed_ && Peek() == '|' && !AtEnd()) {
      ++at_;
      branches.push_back(Sequence());
    }
    if (branches.size() == 1) return branches.front();
    Piece any;  // one branch matches: one of their literals is there
    any.exact_set = true;
    for (const Piece& branch : branches) {
      if (branch.required.empty()) return {};
      any.required.insert(any.required.end(), branch.required.begin(), branch.required.end());
      any.exact_set = any.exact_set && branch.exact_set;
    }
    std::sort(any.required.begin(), any.required.end());
    any.required.erase(std::unique(any.required.begin(), any.required.end()), any.required.end());
    return any;
  }

  Piece Sequence() {
    std::vector<std::vector<std::string>> candidates;
    std::string run;  // consecutive exact pieces
    bool exact = true;
    std::optional<Piece> alone;  // the only item, when it is a whole set met once
    int items = 0;
    auto close_run = [&] {
      if (!run.empty()) candidates.push_back({run});
      run.clear();
    };
    while (!failed_ && !AtEnd() && Peek() != '|' && Peek() != ')') {
      Piece item = Atom();
      Repeat repeat = Quantifier();
      if (failed_) break;
      if (++items == 1 && item.exact_set && !item.exact && repeat.once) alone = item;
      if (item.zero_width || repeat.least == 0) {
        exact = false;
        close_run();
      } else if (item.exact && repeat.once) {
        run += *item.exact;
      } else if (item.exact) {
        exact = false;
        run += *item.exact;  // there at least once; what follows may not touch it
        close_run();
      } else {
        exact = false;
        close_run();
        candidates.push_back(item.required);
      }
    }
    if (alone && items == 1) return *alone;
    Piece piece;
    if (exact) piece.exact = run;
    piece.exact_set = exact && !run.empty();
    close_run();
    piece.required = Best(candidates);
    return piece;
  }

  Piece Atom() {
    const char c = Peek();
    switch (c) {
      case '(': {
        ++at_;
        if (Peek() == '*') return Fail();  // a verb
        if (Peek() == '?') {
          if (Peek(1) != ':') return Fail();  // options, lookaround, names, ...
          at_ += 2;
        }
        Piece inner = Alternation();
        if (failed_ || Peek() != ')' || AtEnd()) return Fail();
        ++at_;
        inner.zero_width = false;
        return inner;
      }
      case '[':
        SkipClass();
        return {};
      case '.':
        ++at_;
        return {};
      case '^':
      case '$':
        ++at_;
        return {.zero_width = true};
      case '\\':
        return Escape();
      case '*':
      case '+':
      case '?':
      case '{':
        return Fail();
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // A character outside ASCII: skip its continuation bytes too.
      ++at_;
      while (!AtEnd() && (static_cast<unsigned char>(Peek()) & 0xC0) == 0x80) ++at_;
      return {};
    }
    ++at_;
    return Character(c);
  }

  Piece Character(char c) {
    if (c == '\r' || c == '\n') return {};  // never in a line
    const char lower = static_cast<char>(c | 0x20);
    if (caseless_ && (lower == 'k' || lower == 's')) return {};
    return {.exact = std::string(1, c)};
  }

  Piece Escape() {
    ++at_;
    if (AtEnd()) return Fail();
    const char e = Peek();
    const auto byte = static_cast<unsigned char>(e);
    if (byte >= 0x80) return Fail();
    ++at_;
    const bool alphanumeric = (e >= '0' && e <= '9') || ((e | 0x20) >= 'a' && (e | 0x20) <= 'z');
    if (!alphanumeric) return Character(e);  // escaped punctuation is itself
    if (std::string_view("dDwWsShHvVRX").find(e) != std::string_view::npos) return {};
    if (e == 'N' && Peek() != '{') return {};
    if (std::string_view("bBAzZGK").find(e) != std::string_view::npos) return {.zero_width = true};
    return Fail();  // code points, properties, references, \Q...\E, ...
  }

  void SkipClass() {
    ++at_;
    if (Peek() == '^') ++at_;
    if (Peek() == ']') ++at_;  // a first "]" is a member
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '\\') {
        if (Peek(1) == 'Q' || Peek(1) == 'E') break;
        at_ += 2;
      } else if (c == '[' && Peek(1) == ':') {
        std::size_t close = p_.find(":]", at_ + 2);
        if (close == std::string_view::npos) break;
        at_ = close + 2;
      } else if (c == '[' && (Peek(1) == '.' || Peek(1) == '=')) {
        break;
      } else if (c == ']') {
        ++at_;
        return;
      } else {
        ++at_;
      }
    }
    Fail();
  }

  // The count after an atom: *, +, ?, {n}, {n,}, {n,m}, each perhaps lazy
  // or possessive. A brace of any other form is not read.
  Repeat Quantifier() {
    Repeat repeat;
    switch (Peek()) {
      case '*':
      case '?':
        repeat = {0, false};
        ++at_;
        break;
      case '+':
        repeat = {1, false};
        ++at_;
        break;
      case '{': {
        std::size_t close = p_.find('}', at_);
        if (close == std::string_view::npos) {
          Fail();
          return repeat;
        }
        std::string_view inside = p_.substr(at_ + 1, close - at_ - 1);
        std::size_t comma = inside.find(',');
        std::string_view least = inside.substr(0, comma);
        std::string_view most = comma == std::string_view::npos ? least : inside.substr(comma + 1);
        auto digits = [](std::string_view s) {
          return std::all_of(s.begin(), s.end(), [](char d) { return d >= '0' && d <= '9'; });
        };
        if (least.empty() || !digits(least) || !digits(most) || least.size() > 5) {
          Fail();
          return repeat;
        }
        repeat.least = static_cast<std::size_t>(std::stoul(std::string(least)));
        repeat.once = repeat.least == 1 && most == "1";
        at_ = close + 1;
        break;
      }
      default:
        return repeat;
    }
    if (Peek() == '?' || Peek() == '+') ++at_;
    return repeat;
  }

  std::string_view p_;
  bool caseless_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

template <typename Lane>
std::vector<Lane> AsLanes(const std::string& literal) {
  return std::vector<Lane>(literal.begin(), literal.end());  // ASCII: one lane per byte
}

}  // namespace

PatternLiterals RequiredLiterals(const Regex& pattern) {
  return LiteralReader(pattern.pattern(), !pattern.case_sensitive()).Read();
}

template <typename Lane>
LiteralSetFinder<Lane>::LiteralSetFinder(const std::vector<std::string>& literals, bool fold,
                                         bool swapped) {
  for (const std::string& literal : literals) {
    std::vector<Lane> lanes = AsLanes<Lane>(literal);
    finders_.emplace_back(std::span<const Lane>(lanes), fold, swapped);
  }
  found_.assign(finders_.size(), nullptr);
}

template <typename Lane>
void LiteralSetFinder<Lane>::Restart() {
  std::fill(found_.begin(), found_.end(), nullptr);
}

template <typename Lane>
const Lane* LiteralSetFinder<Lane>::Find(const Lane* begin, const Lane* end) {
  const Lane* first = end;
  for (std::size_t i = 0; i < finders_.size(); ++i) {
    if (found_[i] == nullptr || found_[i] < begin) {
      const Lane* at = finders_[i].Find(begin, end);
      found_[i] = at ? at : end;
    }
    first = std::min(first, found_[i]);
  }
  return first == end ? nullptr : first;
}

template class LiteralSetFinder<std::uint8_t>;
template class LiteralSetFinder<char16_t>;

}  // namespace marvetta
