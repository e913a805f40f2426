// Conversions between UTF-8 and UTF-16, the two forms text takes in the
// program: the core and the files speak UTF-8 bytes, the windows UTF-16.
// Both are lenient: an ill-formed sequence becomes U+FFFD, never an error.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvetta {

// One UTF-8 sequence at the start of [p, end).
struct Utf8Sequence {
  enum Kind { kComplete, kTruncated, kIllFormed } kind;
  int length;  // complete: its bytes; truncated: the bytes present; ill-formed:
               // its maximal ill-formed prefix (at least 1)
  char32_t code_point;
};

// Bounds of the second byte per lead byte follow Unicode table 3-7, which
// rules out overlong forms, encoded surrogates and values above U+10FFFF.
// Precondition: p < end.
inline Utf8Sequence ScanUtf8(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = *p;
  if (lead < 0x80) return {Utf8Sequence::kComplete, 1, lead};
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8Sequence::kIllFormed, 1, 0};
  }
  for (int i = 1; i < length; ++i) {
    if (p + i >= end) return {Utf8Sequence::kTruncated, i, 0};
    const unsigned char c = p[i];
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
      return {Utf8Sequence::kIllFormed, i, 0};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {Utf8Sequence::kComplete, length, cp};
}

// Appends a code point (a lone surrogate too, as WTF-8 does) in UTF-8 form.
inline void AppendUtf8CodePoint(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends a code point as one or two UTF-16 units.
inline void AppendCodePoint(char32_t cp, std::u16string& out) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

std::u16string Utf8ToUtf16(std::string_view text);

// Utf8ToUtf16, appending to `out`.
void AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Counts the characters (code points, U+FFFD included) that Utf8ToUtf16
// makes of a text handed over in pieces, without decoding it: a sequence
// split between two pieces counts once, as in the whole text.
class Utf8CharacterCounter {
 public:
  void Add(std::string_view piece);
  // The count for everything added; a sequence left unfinished at the end
  // counts as the one U+FFFD it becomes.
  std::uint64_t Finish() const { return count_ + (pending_.empty() ? 0 : 1); }

 private:
  std::uint64_t count_ = 0;
  std::string pending_;  // the start of a sequence the last piece cut off
};

}  // namespace marvetta
