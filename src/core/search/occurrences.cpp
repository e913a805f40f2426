#include "core/search/occurrences.h"

#include <algorithm>

namespace marvetta {

namespace {

char16_t Fold(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20) : unit;
}

}  // namespace

std::vector<TextSpan> FindOccurrences(std::u16string_view line, std::u16string_view text,
                                      bool case_sensitive) {
  std::vector<TextSpan> spans;
  if (text.empty()) return spans;
  auto same = [case_sensitive](char16_t a, char16_t b) {
    return case_sensitive ? a == b : Fold(a) == Fold(b);
  };
  for (auto at = line.begin();;) {
    at = std::search(at, line.end(), text.begin(), text.end(), same);
    if (at == line.end()) break;
    spans.push_back({static_cast<std::size_t>(at - line.begin()), text.size()});
    at += static_cast<std::ptrdiff_t>(text.size());
  }
  return spans;
}

}  // namespace marvetta
