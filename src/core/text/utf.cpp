#include "core/text/utf.h"

#include <cstring>

namespace marvetta {

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendUtf8AsUtf16(text, out);
  return out;
}

void AppendUtf8AsUtf16(std::string_view text, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const Utf8Sequence s = ScanUtf8(p, end);
    // A maximal ill-formed prefix, or a cut sequence, becomes one U+FFFD.
    if (s.kind == Utf8Sequence::kComplete)
      AppendCodePoint(s.code_point, out);
    else
      out.push_back(u'\uFFFD');
    p += s.length;
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8CodePoint(cp, out);
  }
  return out;
}

void Utf8CharacterCounter::Add(std::string_view piece) {
  if (!pending_.empty()) {
    // Finish the sequence the last piece cut off; a sequence has at most 4
    // bytes. Only pending_'s first byte can start one: the rest are
    // continuation bytes, each its own U+FFFD if the first turns out
    // ill-formed.
    const std::size_t carried = pending_.size();
    pending_.append(piece.substr(0, 4 - carried));
    const auto* begin = reinterpret_cast<const unsigned char*>(pending_.data());
    const auto* end = begin + pending_.size();
    std::size_t at = 0;
    while (at < carried) {
      const Utf8Sequence s = ScanUtf8(begin + at, end);
      if (s.kind == Utf8Sequence::kTruncated) {  // the piece ran out too
        pending_.erase(0, at);
        return;
      }
      ++count_;
      at += static_cast<std::size_t>(s.length);
    }
    piece.remove_prefix(at - carried);
    pending_.clear();
  }
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const auto* end = p + piece.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    std::uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
      count_ += 8;
      p += 8;
    }
    if (p == end) break;
    const Utf8Sequence s = ScanUtf8(p, end);
    if (s.kind == Utf8Sequence::kTruncated) {
      pending_.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
      return;
    }
    ++count_;
    p += s.length;
  }
}

}  // namespace marvetta
