/*
 * Turns text into hex digits and back with a running 16-bit state. Both directions start from the
 * key and advance through NextState on the scrambled byte, so they stay in step only when given
 * the same key.
 */
#include "core/update/scrambler.h"

#include <optional>

#include "core/text/utf.h"

namespace marvetta {
namespace {

// In 32-bit unsigned arithmetic: the product passes INT_MAX, and only its
// low 16 bits are kept.
std::uint16_t NextState(std::uint16_t state, unsigned char scrambled) {
  const std::uint32_t sum = std::uint32_t{state} + scrambled;
  return static_cast<std::uint16_t>(sum * kScrambleMultiplier + kScrambleAddend);
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::string ScrambleText(std::string_view text, std::uint16_t key) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  std::uint16_t state = key;
  for (unsigned char plain : text) {
    // The state's high byte is the mask: with key 40127 (0x9CBF) a leading 'A' (0x41) becomes 0x41
    // ^ 0x9C = 0xDD, written "DD".
    auto scrambled = static_cast<unsigned char>(plain ^ (state >> 8));
    state = NextState(state, scrambled);
    out += kHex[scrambled >> 4];
    out += kHex[scrambled & 15];
  }
  return out;
}

std::string UnscrambleText(std::string_view text, std::uint16_t key) {
  std::string plain;
  std::uint16_t state = key;
  // Written as i + 1 < size because size - 1 would wrap around on empty text.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    std::optional<int> high = HexDigit(text[i]);
    std::optional<int> low = HexDigit(text[i + 1]);
    // One bad pair also discards the bytes decoded so far.
    if (!high || !low) return {};
    auto scrambled = static_cast<unsigned char>(*high * 16 + *low);
    plain += static_cast<char>(scrambled ^ (state >> 8));
    state = NextState(state, scrambled);
  }
  // Decoding through UTF-16 and back replaces ill-formed input with U+FFFD.
  return Utf16ToUtf8(Utf8ToUtf16(plain));
}

}  // namespace marvetta
