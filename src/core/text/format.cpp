#include "core/text/format.h"

#include <charconv>
#include <cstdlib>

namespace marvetta {

std::string FormatCount(std::int64_t count, std::string_view thousands_separator) {
  // The magnitude as unsigned, so the most negative value has one too.
  std::uint64_t magnitude =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  const std::string_view text(digits, static_cast<std::size_t>(end - digits));

  std::string out;
  if (count < 0) out.push_back('-');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && (text.size() - i) % 3 == 0) out.append(thousands_separator);
    out.push_back(text[i]);
  }
  return out;
}

std::string FormatSeconds(double seconds, std::string_view decimal_separator) {
  // to_chars rounds correctly and, unlike printf, never looks at the locale.
  char buffer[352];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
  std::string text(buffer, static_cast<std::size_t>(end - buffer));
  if (std::size_t point = text.find('.'); point != std::string::npos)
    text.replace(point, 1, decimal_separator);
  return text;
}

}  // namespace marvetta
