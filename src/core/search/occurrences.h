// Where a text occurs in one line, by the search's own rule (search.h):
// ordinal on UTF-16 code units, with "A".."Z" and "a".."z" taken as equal
// unless case-sensitive. The window marks these places in the rows it
// shows. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace marvetta {

struct TextSpan {
  std::size_t start = 0;   // in code units
  std::size_t length = 0;  // in code units

  bool operator==(const TextSpan&) const = default;
};

// Every occurrence of `text` in `line`, left to right, none overlapping the
// one before it; none for an empty text.
std::vector<TextSpan> FindOccurrences(std::u16string_view line, std::u16string_view text,
                                      bool case_sensitive);

}  // namespace marvetta
