#include "net/replytext.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "core/text/utf.h"
#include "net/postform.h"

namespace marvetta::net {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Latin1ToUtf8(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (unsigned char c : body) AppendUtf8CodePoint(c, out);
  return out;
}

std::string AsciiToUtf8(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (unsigned char c : body) AppendUtf8CodePoint(c < 0x80 ? c : 0xFFFD, out);
  return out;
}

// UTF-8 as the rest of the program takes it: every ill-formed sequence
// becomes U+FFFD.
std::string LenientUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)); }

// Any other charset, through the system's iconv; a byte it cannot decode
// becomes U+FFFD. What iconv gives is checked as well: some of its decoders
// hand back values above U+10FFFF in the old five- and six-byte forms.
std::string IconvToUtf8(std::string_view body, const std::string& charset) {
  // A name with a NUL would reach iconv cut short, naming another charset.
  if (charset.find('\0') != std::string::npos)
    throw PostError("Unknown character set in the reply: " + charset);
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw PostError("Unknown character set in the reply: " + charset);
  }
  std::string out;
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      if (errno == EINVAL) break;  // cut short at the end
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  if (inLeft > 0) out += "\xEF\xBF\xBD";
  iconv_close(cd);
  return LenientUtf8(out);
}

}  // namespace

std::string ReplyCharset(std::string_view contentType, ReplyPath path) {
  std::size_t semi = contentType.find(';');
  const std::string media = Lower(Trim(contentType.substr(0, semi)));
  while (semi != std::string_view::npos) {
    std::string_view rest = contentType.substr(semi + 1);
    semi = rest.find(';');
    std::string_view param = Trim(rest.substr(0, semi));
    contentType = rest;
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos || Lower(Trim(param.substr(0, eq))) != "charset") continue;
    std::string_view value = Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return Lower(value);
  }
  if (path == ReplyPath::kSecure) return "utf-8";
  if (media.starts_with("text/")) {
    return media.find("xml") != std::string::npos ? "us-ascii" : "iso-8859-1";
  }
  return "iso-8859-1";  // each byte the character of the same code
}

std::string DecodeReplyBody(std::string_view body, std::string_view contentType, ReplyPath path) {
  const std::string charset = ReplyCharset(contentType, path);
  if (charset == "utf-8" || charset == "utf8") return LenientUtf8(body);
  if (charset == "iso-8859-1" || charset == "latin1") {
    return Latin1ToUtf8(body);
  }
  if (charset == "us-ascii" || charset == "ascii") return AsciiToUtf8(body);
  return IconvToUtf8(body, charset);
}

}  // namespace marvetta::net
