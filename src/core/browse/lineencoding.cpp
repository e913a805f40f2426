/*
 * Recognises UTF-16 by the two-byte mark at a file's start, reads single units in either byte
 * order, and counts a line's characters across pieces.
 */
#include "core/browse/lineencoding.h"

namespace marvetta {
namespace {

constexpr std::string_view kMarkLE = "\xFF\xFE";
constexpr std::string_view kMarkBE = "\xFE\xFF";

char16_t UnitAt(LineEncoding encoding, const char* unit) {
  // Without the unsigned casts, a byte such as 0xFF could sign-extend and overwrite the other half
  // in the OR.
  const auto first = static_cast<unsigned char>(unit[0]);
  const auto second = static_cast<unsigned char>(unit[1]);
  return static_cast<char16_t>(encoding == LineEncoding::kUtf16BE ? first << 8 | second
                                                                  : second << 8 | first);
}

}  // namespace

std::string_view MarkOf(LineEncoding encoding) {
  switch (encoding) {
    case LineEncoding::kUtf16LE:
      return kMarkLE;
    case LineEncoding::kUtf16BE:
      return kMarkBE;
    default:
      return {};
  }
}

LineEncoding EncodingOfMark(std::string_view first_bytes) {
  if (first_bytes.starts_with(kMarkLE)) return LineEncoding::kUtf16LE;
  if (first_bytes.starts_with(kMarkBE)) return LineEncoding::kUtf16BE;
  return LineEncoding::kBytes;
}

bool IsCarriageReturn(LineEncoding encoding, const char* unit) {
  if (encoding == LineEncoding::kBytes) return *unit == '\r';
  return UnitAt(encoding, unit) == u'\r';
}

void LineCharacterCounter::Add(std::string_view units) {
  if (encoding_ == LineEncoding::kBytes) {
    utf8_.Add(units);
    return;
  }
  // An odd last byte is dropped, not carried into the next call.
  for (std::size_t i = 0; i + 2 <= units.size(); i += 2) {
    const char16_t unit = UnitAt(encoding_, units.data() + i);
    // after_high_ outlives the call, so a pair split between two pieces still matches: D83D, then
    // DE00, leaves units_ 2 and pairs_ 1.
    if (after_high_ && unit >= 0xDC00 && unit <= 0xDFFF) {
      ++pairs_;
      after_high_ = false;
    } else {
      after_high_ = unit >= 0xD800 && unit <= 0xDBFF;
    }
    ++units_;
  }
}

std::uint64_t LineCharacterCounter::Finish() const {
  // A lone surrogate adds no pair, so it counts as one character.
  return encoding_ == LineEncoding::kBytes ? utf8_.Finish() : units_ - pairs_;
}

}  // namespace marvetta
