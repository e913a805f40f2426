// Long lines: a line whose text, as the results keep it (WTF-8, see
// resultstore.h), takes more than kLongLineBytes (4 MiB). A search for a
// text looks through such a line from end to end, however long; a regular
// expression is matched on its first kLongLineBytes bytes only, less a
// character the cut would split, so that searching a file that is one line
// of gigabytes needs memory for that much of it and no more. A long line
// found is kept as that same first part followed by kCutMark (" […]", as
// the list marks a row it cuts), so that what is saved or copied shows
// that it was cut.
//
// A search counts them (SearchOutcome::long_lines), and its caller warns of
// them after the lines found (LongLinesMessage): with a regular
// expression, the long lines it was matched on; with a text, the long
// lines it kept cut.
//
// Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvetta {

inline constexpr std::size_t kLongLineBytes = std::size_t{4} << 20;
inline constexpr std::string_view kCutMark = " [\xE2\x80\xA6]";

// How many of the bytes of `line` (WTF-8) a pattern is matched on, and are
// kept: all of them, or the first kLongLineBytes less a split character.
inline std::size_t LongLineCut(std::string_view line) {
  if (line.size() <= kLongLineBytes) return line.size();
  std::size_t cut = kLongLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// The warning after a search that counted `lines` long lines; `lines_text`
// is that number as the caller writes numbers.
inline std::string LongLinesMessage(std::uint64_t lines, std::string_view lines_text) {
  return std::string(lines_text) + (lines == 1 ? " line is" : " lines are") +
         " longer than 4 MiB: a line found is kept cut to its first 4 MiB, and a regular "
         "expression is matched on that part only.";
}

}  // namespace marvetta
