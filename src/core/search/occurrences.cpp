#include "core/search/occurrences.h"

#include <algorithm>

namespace marvetta {

namespace {

char16_t Fold(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20) : unit;
}

}  // namespace

std::optional<std::vector<TextSpan>> FindOccurrences(std::u16string_view line,
                                                     std::u16string_view text, bool case_sensitive,
                                                     const Deadline& deadline) {
  // The deadline is read once per stretch of this many starting places:
  // often enough for a long text in a long line, seldom enough to cost
  // nothing.
  constexpr std::size_t kStretch = 4096;
  std::vector<TextSpan> spans;
  if (text.empty() || text.size() > line.size()) return spans;
  auto same = [case_sensitive](char16_t a, char16_t b) {
    return case_sensitive ? a == b : Fold(a) == Fold(b);
  };
  const std::size_t last_start = line.size() - text.size();
  for (std::size_t at = 0; at <= last_start;) {
    if (deadline.Passed()) return std::nullopt;
    // The places [at, stretch_end] are tried as starts.
    const std::size_t stretch_end = std::min(last_start, at + kStretch - 1);
    const auto stretch = line.substr(at, stretch_end - at + text.size());
    const auto found = std::search(stretch.begin(), stretch.end(), text.begin(), text.end(), same);
    if (found == stretch.end()) {
      at = stretch_end + 1;
      continue;
    }
    const auto start = at + static_cast<std::size_t>(found - stretch.begin());
    spans.push_back({start, text.size()});
    at = start + text.size();
  }
  return spans;
}

}  // namespace marvetta
