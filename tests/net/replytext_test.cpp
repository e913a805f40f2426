// Reply bodies decoded by their charset without a server: what the system's
// converter gives is held to well-formed UTF-8 too.
#include "net/replytext.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "net/postform.h"

namespace marvetta::net {
namespace {

struct BodyCase {
  const char* name;
  std::string contentType;
  std::string body;
  std::string text;  // UTF-8
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string Replacements(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kReplacement;
  return out;
}

TEST(ReplyText, ConvertedTextIsWellFormedUtf8) {
  // The converter's UCS-4 decoder writes values above U+10FFFF in the
  // four- to six-byte forms UTF-8 no longer has; so does its UTF-8 decoder
  // reached through a name it cleans up ("utf8//"). Each byte of such a
  // form is one U+FFFD, as for any other ill-formed sequence.
  const std::string ucs4 = std::string("\0\0\0a\0\x11\0\0\x7F\xFF\xFF\xFF\0\0\0b", 16);
  const BodyCase cases[] = {
      {"UCS-4 above U+10FFFF", "text/plain; charset=ucs-4", ucs4, "a" + Replacements(4 + 6) + "b"},
      {"a five-byte form through a UTF-8 alias", "text/plain; charset=utf8//",
       "x\xF8\x88\x80\x80\x80y", "x" + Replacements(5) + "y"},
      {"UCS-4 within range", "text/plain; charset=ucs-4", std::string("\0\x01\xF6\0", 4),
       "\xF0\x9F\x98\x80"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeReplyBody(c.body, c.contentType, ReplyPath::kSecure), c.text);
    EXPECT_EQ(DecodeReplyBody(c.body, c.contentType, ReplyPath::kPlain), c.text);
  }
}

TEST(ReplyText, CharsetNameWithANulIsRefused) {
  // Cut at the NUL, the name would decode the body as ISO-8859-1.
  const std::string_view type("text/plain; charset=iso-8859-1\0x", 32);
  EXPECT_THROW(DecodeReplyBody("caf\xE9", type, ReplyPath::kSecure), PostError);
  EXPECT_THROW(DecodeReplyBody("caf\xE9", type, ReplyPath::kPlain), PostError);
}

}  // namespace
}  // namespace marvetta::net
