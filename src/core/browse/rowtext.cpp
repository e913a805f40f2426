/*
 * Turns a line's raw bytes into the UTF-16 text of a row. RowText limits a cut line to
 * kMaxRowBytes, has LineText decode it and adds the mark. LineText takes the UTF-8 or the UTF-16
 * route by encoding, and on both it drops a character broken by the cut.
 */
#include "core/browse/rowtext.h"

#include <algorithm>

#include "core/text/utf.h"

namespace marvetta {
namespace {

// The length of `bytes` without a UTF-8 sequence that runs past its end.
std::size_t WholeSequences(std::string_view bytes) {
  // Steps back over at most three continuation bytes to the byte that should lead them. For 61 E2
  // 82, lead ends at 2; E2 asks for 3 bytes, 1 + 3 runs past the size 3, and the result is 1.
  std::size_t lead = bytes.size();
  while (lead > 0 && bytes.size() - lead < 3 &&
         (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead == 0) return bytes.size();
  auto c = static_cast<unsigned char>(bytes[lead - 1]);
  std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return lead - 1 + length > bytes.size() ? lead - 1 : bytes.size();
}

}  // namespace

std::u16string LineText(std::string_view bytes, bool cut) {
  if (cut) bytes = bytes.substr(0, WholeSequences(bytes));
  std::u16string text = Utf8ToUtf16(bytes);
  std::replace(text.begin(), text.end(), u'\0', kNulSymbol);
  return text;
}

std::u16string RowText(std::string_view line, bool cut) {
  return RowText(LineEncoding::kBytes, line, cut);
}

std::u16string LineText(LineEncoding encoding, std::string_view bytes, bool cut) {
  if (encoding == LineEncoding::kBytes) return LineText(bytes, cut);
  const bool big_endian = encoding == LineEncoding::kUtf16BE;
  // Halving the size drops an odd last byte.
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
  }
  // Must come before the loop below, which would show the half pair as U+FFFD instead of leaving
  // it out.
  if (cut && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\0') {
      text[i] = kNulSymbol;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // Skips the second half, which the next test would otherwise take for a lone surrogate.
      ++i;  // a pair
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      text[i] = u'\uFFFD';
    }
  }
  return text;
}

std::u16string RowText(LineEncoding encoding, std::string_view line, bool cut) {
  if (!cut) return LineText(encoding, line, false);
  std::u16string text = LineText(encoding, line.substr(0, kMaxRowBytes), true);
  text += kRowCutMark;
  return text;
}

}  // namespace marvetta
