// Decoding a reply body by its Content-Type, on a fuzzed header and body,
// both paths: the charset is named in lower case, an unknown one fails with
// the client's own error, and the text is always well-formed UTF-8; a
// Latin-1 body keeps one character per byte, and a well-formed UTF-8 body
// decoded as UTF-8 is kept as it is.
//
// Input: a path byte, the header up to a line feed, then the body.
#include <string>

#include "core/text/utf.h"
#include "fuzz_input.h"
#include "net/postform.h"
#include "net/replytext.h"

namespace marvetta::fuzz {
namespace {

bool IsWellFormedUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

std::string Latin1(std::string_view bytes) {
  std::u16string units;
  for (unsigned char c : bytes) units += char16_t{c};
  return Utf16ToUtf8(units);
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  using fuzz::Require;
  fuzz::FuzzInput input(data, size);
  const net::ReplyPath path = input.Byte() % 2 ? net::ReplyPath::kSecure : net::ReplyPath::kPlain;
  const std::string_view content_type = input.TakeUntil('\n');
  const std::string_view body = input.Rest();

  const std::string charset = net::ReplyCharset(content_type, path);
  Require(charset.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
          "the charset is named in lower case");
  std::string text;
  try {
    text = net::DecodeReplyBody(body, content_type, path);
  } catch (const net::PostError&) {
    return 0;  // a charset the system does not know
  }
  Require(fuzz::IsWellFormedUtf8(text), "the text is well-formed UTF-8");
  if (charset == "iso-8859-1" || charset == "latin1")
    Require(text == fuzz::Latin1(body), "Latin-1 keeps one character per byte");
  if ((charset == "utf-8" || charset == "utf8") && fuzz::IsWellFormedUtf8(body))
    Require(text == body, "well-formed UTF-8 is kept as it is");
  return 0;
}
