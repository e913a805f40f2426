#include "core/browse/rowtext.h"

#include <algorithm>

#include "core/text/utf.h"

namespace marvetta {
namespace {

// The length of `bytes` without a UTF-8 sequence that runs past its end.
std::size_t WholeSequences(std::string_view bytes) {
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
  if (!cut) return LineText(line, false);
  std::u16string text = LineText(line.substr(0, kMaxRowBytes), true);
  text += kRowCutMark;
  return text;
}

}  // namespace marvetta
