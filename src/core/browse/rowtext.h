// How one line of a log file looks as a row of the list. The line's bytes
// (without its LF, and without the CR right before that LF) are decoded as
// UTF-8 leniently, an ill-formed sequence becoming U+FFFD, as the system
// code page does on a UTF-8 system; a NUL byte shows as U+2400, so a binary
// file shows where its zeros are and each zero stays in its own row. A line
// longer than kMaxRowBytes is cut there and ends in kRowCutMark, so that a
// giant line never stalls the list. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/browse/lineencoding.h"

namespace marvetta {

// The most bytes of one line that are shown (64 KiB).
inline constexpr std::size_t kMaxRowBytes = std::size_t{1} << 16;

// Ends a row whose line was longer than kMaxRowBytes.
inline constexpr std::u16string_view kRowCutMark = u" [\u2026]";

// Shown in place of a NUL byte: SYMBOL FOR NULL.
inline constexpr char16_t kNulSymbol = u'\u2400';

// The row of a line whose bytes are `line`. With `cut`, `line` holds the
// line's first kMaxRowBytes bytes (or fewer) and more followed: a UTF-8
// sequence broken by the cut is left out, and the mark is added.
std::u16string RowText(std::string_view line, bool cut);

// The characters of `bytes` as a row shows them, without the cut at
// kMaxRowBytes. With `cut`, more bytes of the line followed: a UTF-8
// sequence broken at the end of `bytes` is left out.
std::u16string LineText(std::string_view bytes, bool cut);

// The same for a line in `encoding` (lineencoding.h). A UTF-16 line is
// `line`'s whole units, a lone surrogate shown as U+FFFD and NUL as
// kNulSymbol; a cut at kMaxRowBytes bytes, or at the end of `bytes`, never
// splits a surrogate pair: its first half is left out.
std::u16string RowText(LineEncoding encoding, std::string_view line, bool cut);
std::u16string LineText(LineEncoding encoding, std::string_view bytes, bool cut);

}  // namespace marvetta
