#include "core/text/utf7.h"

#include <cstdint>

namespace marvetta {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The base64 value of a byte, or -1 outside the alphabet.
int Base64Value(unsigned char b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}

bool IsDirect(char16_t c) {
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') return true;
  return c > 0x20 && c < 0x7F && c != u'+' && c != u'\\' && c != u'~';
}

// Runs the decoding rules over `bytes`, handing each code unit to `put`.
template <typename Put>
void DecodeUtf7(std::string_view bytes, Put put) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b != '+') {
      put(b < 0x80 ? char16_t{b} : kReplacement);
      ++i;
      continue;
    }
    if (i + 1 < n && p[i + 1] == '-') {
      put(u'+');
      i += 2;
      continue;
    }
    std::uint32_t bits = 0;
    int pending = 0;  // bits in `bits` not yet handed out
    std::size_t j = i + 1;
    for (int v; j < n && (v = Base64Value(p[j])) >= 0; ++j) {
      bits = (bits << 6 | static_cast<std::uint32_t>(v)) & 0x3FFFFF;
      pending += 6;
      if (pending >= 16) {
        pending -= 16;
        put(static_cast<char16_t>(bits >> pending));
      }
    }
    if (j == i + 1)
      put(u'+');
    else if (pending >= 6 || (bits & ((1u << pending) - 1)) != 0)
      put(kReplacement);
    if (j < n && p[j] == '-') ++j;
    i = j;
  }
}

class Utf7 final : public Decoder {
 public:
  DecodeResult Decode(std::string_view bytes, std::u16string& out) const override {
    const std::size_t before = out.size();
    DecodeUtf7(bytes, [&out](char16_t c) { out.push_back(c); });
    return {true, out.size() - before, bytes.size()};
  }

  std::size_t CountCharacters(std::string_view bytes) const override {
    std::size_t count = 0;
    DecodeUtf7(bytes, [&count](char16_t) { ++count; });
    return count;
  }

  std::size_t EncodedLength(std::u16string_view text) const override {
    std::size_t bytes = 0;
    std::size_t i = 0;
    while (i < text.size()) {
      if (IsDirect(text[i])) {
        ++bytes, ++i;
      } else if (text[i] == u'+') {
        bytes += 2, ++i;
      } else {
        std::size_t units = 0;
        while (i < text.size() && !IsDirect(text[i]) && text[i] != u'+') ++units, ++i;
        bytes += 2 + (units * 16 + 5) / 6;
      }
    }
    return bytes;
  }

  std::string_view ByteOrderMark() const override { return {}; }
  std::size_t ExtraByteLimit() const override { return 5; }

  // A block starts outside any run (the previous block ended before an open
  // one), so a run open at the end is the trailing stretch of base64 bytes
  // from its first "+".
  std::size_t BlockEnd(std::string_view bytes) const override {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t start = bytes.size();
    while (start > 0 && Base64Value(p[start - 1]) >= 0) --start;
    for (std::size_t i = start; i < bytes.size(); ++i)
      if (p[i] == '+') return i;
    return bytes.size();
  }
};

}  // namespace

const Decoder& Utf7Decoder() {
  static const Utf7 decoder;
  return decoder;
}

}  // namespace marvetta
