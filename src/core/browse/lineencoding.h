// How a file's bytes make lines: as bytes, or as UTF-16 text.
//
//   kBytes     a line ends at each LF byte (0x0A); rows decode as UTF-8
//   kUtf16LE   a line ends at each 16-bit unit 0x000A, little-endian;
//   kUtf16BE     or big-endian; rows are those units
//
// Everything else follows the same rules in units instead of bytes: a CR
// unit right before the LF is not part of the line, a lone CR is. In UTF-16
// the byte-order mark of the encoding (FF FE little-endian, FE FF
// big-endian) at the file's start is part of no line, and neither is an odd
// last byte. Positions and sizes stay in bytes, always whole units from the
// first line's start. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/newlines.h"
#include "core/text/utf.h"

namespace marvetta {

enum class LineEncoding { kBytes, kUtf16LE, kUtf16BE };

// The bytes of one unit: 1 or 2.
inline std::size_t UnitSize(LineEncoding encoding) {
  return encoding == LineEncoding::kBytes ? 1 : 2;
}

// The encoding's byte-order mark; empty for bytes.
std::string_view MarkOf(LineEncoding encoding);

// The encoding a file's first bytes ask for: UTF-16 in the order of a
// UTF-16 mark they start with, bytes otherwise.
LineEncoding EncodingOfMark(std::string_view first_bytes);

// The n-th line feed (n >= 1) in data[0, size), `size` a multiple of the
// unit; `offset` is where its unit starts.
inline NewlineSearch FindNthLineEnd(LineEncoding encoding, const char* data, std::size_t size,
                                    std::uint64_t n) {
  if (encoding == LineEncoding::kBytes) return FindNthNewline(data, size, n);
  return FindNthNewline16(data, size, n, encoding == LineEncoding::kUtf16BE);
}

// The offsets of the line feeds in data[0, size), `size` a multiple of the
// unit, at most `most` of them (ListNewlines).
inline std::size_t ListLineEnds(LineEncoding encoding, const char* data, std::size_t size,
                                std::uint32_t* offsets, std::size_t most) {
  if (encoding == LineEncoding::kBytes) return ListNewlines(data, size, offsets, most);
  return ListNewlines16(data, size, offsets, most, encoding == LineEncoding::kUtf16BE);
}

// True when the unit at `unit` is a CR.
bool IsCarriageReturn(LineEncoding encoding, const char* unit);

// Counts the characters (code points; an ill-formed sequence or a lone
// surrogate is one U+FFFD) of a line handed over in pieces of whole units.
class LineCharacterCounter {
 public:
  explicit LineCharacterCounter(LineEncoding encoding) : encoding_(encoding) {}
  void Add(std::string_view units);
  std::uint64_t Finish() const;

 private:
  LineEncoding encoding_;
  Utf8CharacterCounter utf8_;
  std::uint64_t units_ = 0;
  std::uint64_t pairs_ = 0;  // surrogate pairs, one character each
  bool after_high_ = false;  // the last unit was a high surrogate
};

}  // namespace marvetta
