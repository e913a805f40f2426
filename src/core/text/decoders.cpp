// The byte decoders of encoding.h, but UTF-7 (utf7.cpp).
#include <cstdint>

#include "core/text/encoding.h"
#include "core/text/utf.h"
#include "core/text/utf7.h"

namespace marvetta {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// UTF-8 length of UTF-16 text; a lone surrogate takes the three bytes of
// U+FFFD, as a conversion to UTF-8 writes it.
std::size_t Utf8Length(std::u16string_view text) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

// The system code page: UTF-8 read leniently. A maximal ill-formed
// subpart (or a sequence cut by the end of the run) becomes one U+FFFD.
class LenientUtf8Decoder final : public Decoder {
 public:
  DecodeResult Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t before = out.size();
    AppendUtf8AsUtf16(bytes, out);
    return {true, out.size() - before, bytes.size()};
  }

  std::size_t CountCharacters(std::string_view bytes) const override {
    std::size_t count = 0;
    const unsigned char* p = Bytes(bytes);
    const unsigned char* end = p + bytes.size();
    while (p < end) {
      const Utf8Sequence s = ScanUtf8(p, end);
      count += (s.kind == Utf8Sequence::kComplete && s.code_point >= 0x10000) ? 2 : 1;
      p += s.length;
    }
    return count;
  }

  std::size_t EncodedLength(std::u16string_view text) const override { return Utf8Length(text); }
  std::string_view ByteOrderMark() const override { return {}; }
  // Twice the longest character of the code page.
  std::size_t ExtraByteLimit() const override { return 8; }

  std::size_t BlockEnd(std::string_view bytes) const override {
    // Only a lead byte (C2..F4) can start the trailing prefix: it is never a
    // continuation byte, so it always starts a sequence.
    const unsigned char* p = Bytes(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      const std::size_t s = n - back;
      if (p[s] >= 0xC2 && p[s] <= 0xF4) {
        const Utf8Sequence seq = ScanUtf8(p + s, p + n);
        return seq.kind == Utf8Sequence::kTruncated ? s : n;
      }
      if (p[s] < 0x80 || p[s] > 0xBF) break;  // not a continuation: nothing open
    }
    return n;
  }
};

// UTF-8, strict: one ill-formed sequence rejects the run.
class StrictUtf8Decoder final : public Decoder {
 public:
  DecodeResult Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t before = out.size();
    const unsigned char* start = Bytes(bytes);
    const unsigned char* p = start;
    const unsigned char* end = p + bytes.size();
    while (p < end) {
      if (*p < 0x80) {
        out.push_back(*p++);
        continue;
      }
      const Utf8Sequence s = ScanUtf8(p, end);
      if (s.kind != Utf8Sequence::kComplete) {
        out.resize(before);
        return {false, 0, static_cast<std::size_t>(p - start)};
      }
      AppendCodePoint(s.code_point, out);
      p += s.length;
    }
    return {true, out.size() - before, bytes.size()};
  }

  std::size_t CountCharacters(std::string_view bytes) const override {
    std::size_t count = 0;
    const unsigned char* p = Bytes(bytes);
    const unsigned char* end = p + bytes.size();
    while (p < end) {
      const Utf8Sequence s = ScanUtf8(p, end);
      if (s.kind != Utf8Sequence::kComplete) return 0;
      count += s.code_point >= 0x10000 ? 2 : 1;
      p += s.length;
    }
    return count;
  }

  std::size_t EncodedLength(std::u16string_view text) const override { return Utf8Length(text); }
  std::string_view ByteOrderMark() const override { return "\xEF\xBB\xBF"; }
  std::size_t ExtraByteLimit() const override { return 6; }

  // The last start position that begins a complete character: the block
  // ends after that character. This is the first run, trying start
  // positions from the last byte back and lengths from the longest down,
  // that yields a character: any longer run from there would hold a later
  // complete character, found first.
  std::size_t BlockEnd(std::string_view bytes) const override {
    const unsigned char* p = Bytes(bytes);
    const std::size_t n = bytes.size();
    for (std::size_t s = n; s-- > 0;) {
      const Utf8Sequence seq = ScanUtf8(p + s, p + n);
      if (seq.kind == Utf8Sequence::kComplete) return s + seq.length;
    }
    return n;
  }
};

// US-ASCII; a byte above 127 becomes U+FFFD.
class AsciiDecoder final : public Decoder {
 public:
  DecodeResult Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t before = out.size();
    out.resize(before + bytes.size());
    char16_t* to = out.data() + before;
    for (unsigned char b : bytes) *to++ = b < 0x80 ? char16_t{b} : kReplacement;
    return {true, bytes.size(), bytes.size()};
  }
  std::size_t CountCharacters(std::string_view bytes) const override { return bytes.size(); }
  // One byte a code unit; what ASCII cannot hold becomes one "?".
  std::size_t EncodedLength(std::u16string_view text) const override { return text.size(); }
  std::string_view ByteOrderMark() const override { return {}; }
  std::size_t ExtraByteLimit() const override { return 2; }
  std::size_t BlockEnd(std::string_view bytes) const override { return bytes.size(); }
};

// UTF-16 in either byte order; every pair of bytes is one code unit.
template <bool kBigEndian>
class Utf16Decoder final : public Decoder {
 public:
  DecodeResult Decode(std::string_view bytes, std::u16string& out) const override {
    if (bytes.size() == 1) return {false, 0, 0};
    const std::size_t units = bytes.size() / 2;
    const std::size_t before = out.size();
    out.resize(before + units);
    const unsigned char* p = Bytes(bytes);
    char16_t* to = out.data() + before;
    for (std::size_t i = 0; i < units; ++i, p += 2) {
      to[i] = kBigEndian ? static_cast<char16_t>(p[0] << 8 | p[1])
                         : static_cast<char16_t>(p[1] << 8 | p[0]);
    }
    return {true, units, units * 2};
  }
  std::size_t CountCharacters(std::string_view bytes) const override { return bytes.size() / 2; }
  std::size_t EncodedLength(std::u16string_view text) const override { return text.size() * 2; }
  std::string_view ByteOrderMark() const override {
    return kBigEndian ? std::string_view("\xFE\xFF") : std::string_view("\xFF\xFE");
  }
  std::size_t ExtraByteLimit() const override { return 4; }
  std::size_t BlockEnd(std::string_view bytes) const override { return bytes.size(); }
};

}  // namespace

const Decoder& DecoderFor(Encoding encoding) {
  static const LenientUtf8Decoder system_code_page;
  static const AsciiDecoder ascii;
  static const StrictUtf8Decoder utf8;
  static const Utf16Decoder<true> utf16be;
  static const Utf16Decoder<false> utf16le;
  switch (encoding) {
    case Encoding::Ascii:
      return ascii;
    case Encoding::Utf7:
      return Utf7Decoder();
    case Encoding::Utf8:
      return utf8;
    case Encoding::Utf16BE:
      return utf16be;
    case Encoding::Utf16LE:
      return utf16le;
    case Encoding::Default:
    case Encoding::Ansi:
      break;
  }
  return system_code_page;
}

void AppendWtf8(std::u16string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8CodePoint(cp, out);
  }
}

std::u16string Wtf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const unsigned char* p = Bytes(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    // The three-byte form of a surrogate: ED A0..BF 80..BF.
    if (*p == 0xED && end - p >= 3 && p[1] >= 0xA0 && p[1] <= 0xBF && p[2] >= 0x80 &&
        p[2] <= 0xBF) {
      out.push_back(static_cast<char16_t>(0xD000 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
      p += 3;
      continue;
    }
    const Utf8Sequence s = ScanUtf8(p, end);
    if (s.kind == Utf8Sequence::kComplete)
      AppendCodePoint(s.code_point, out);
    else
      out.push_back(kReplacement);
    p += s.length;
  }
  return out;
}

bool ParseEncodingName(std::string_view name, Encoding& out) {
  static constexpr struct {
    std::string_view name;
    Encoding encoding;
  } kNames[] = {{"default", Encoding::Default}, {"ansi", Encoding::Ansi},
                {"ascii", Encoding::Ascii},     {"utf-7", Encoding::Utf7},
                {"utf-8", Encoding::Utf8},      {"utf-16be", Encoding::Utf16BE},
                {"utf-16le", Encoding::Utf16LE}};
  for (const auto& entry : kNames) {
    if (entry.name == name) {
      out = entry.encoding;
      return true;
    }
  }
  return false;
}

}  // namespace marvetta
