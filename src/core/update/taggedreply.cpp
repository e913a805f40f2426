/*
 * Cuts a reply into lines and takes the value out of a tagged one; callers pick lines by index, so
 * blank lines inside the reply are kept as empty entries.
 */
#include "core/update/taggedreply.h"

namespace marvetta {

std::vector<std::string> SplitReplyLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b".
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

std::string ExtractTagValue(std::string_view line, std::string_view tag) {
  if (line.empty() || tag.empty()) return {};
  std::string name(tag);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  // The length test keeps the marks from overlapping and the subtraction below from wrapping;
  // "<url>x</url>" leaves 12 - 5 - 6 = 1 character.
  if (line.size() < open.size() + close.size() || !line.starts_with(open) ||
      !line.ends_with(close)) {
    return {};
  }
  return std::string(line.substr(open.size(), line.size() - open.size() - close.size()));
}

}  // namespace marvetta
