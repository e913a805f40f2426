/*
 * Checks the encoding of form data: FormEncode escapes one text byte by byte, and FormBody turns
 * "name=value" lines into a single body with both sides encoded.
 */
#include "core/update/form.h"

#include <gtest/gtest.h>

namespace marvetta {
namespace {

struct EncodeCase {
  const char* text;
  const char* encoded;
};

TEST(FormEncodeTest, EncodesEachByteByTheFormRule) {
  // Escapes work on bytes, with capital hex digits, so the two bytes of é give two escapes. Only
  // "*-._" pass among the punctuation here; '~' is escaped, and a space becomes '+', which is why
  // a real plus must turn into %2B.
  const EncodeCase cases[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"*-._", "*-._"},
      {" ", "+"},
      {"a  ", "a++"},
      {"+", "%2B"},
      {"%", "%25"},
      {"=", "%3D"},
      {"&", "%26"},
      {"~", "%7E"},
      {"\r\n", "%0D%0A"},
      {"\xC3\xA9", "%C3%A9"},  // é
      {"()/,:;?@", "%28%29%2F%2C%3A%3B%3F%40"},
  };
  for (const EncodeCase& c : cases) EXPECT_EQ(FormEncode(c.text), c.encoded) << c.text;
  // Control bytes, DEL and any high byte.
  EXPECT_EQ(FormEncode(std::string("\0\x7F\xFF", 3)), "%00%7F%FF");
}

TEST(FormBodyTest, SplitsAtTheFirstEqualsSignAndJoinsWithAmpersands) {
  EXPECT_EQ(FormBody({}), "");
  // Only the first '=' separates name from value; the second belongs to the value and is escaped,
  // so the receiver cannot split there.
  EXPECT_EQ(FormBody({"feedback=a=b"}), "feedback=a%3Db");
  EXPECT_EQ(FormBody({"cmd=check", "guid="}), "cmd=check&guid=");
  EXPECT_EQ(FormBody({"appname=QUILLON - Marvetta", "version=2.2"}),
            "appname=QUILLON+-+Marvetta&version=2.2");
  EXPECT_EQ(FormBody({"os=Windows 10 (Version 10.0, Build 19041, 64-bit Edition)"}),
            "os=Windows+10+%28Version+10.0%2C+Build+19041%2C+64-bit+Edition%29");
  // A line without "=" is all name.
  EXPECT_EQ(FormBody({"lonely"}), "lonely=");
  // The name is encoded too.
  EXPECT_EQ(FormBody({"a b=c"}), "a+b=c");
}

}  // namespace
}  // namespace marvetta
