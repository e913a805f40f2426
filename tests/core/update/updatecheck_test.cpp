/*
 * Pins down the update check along the path of its data: the fields a request turns into, the
 * numbered lines read from a reply, then whether the message is worth showing and the version
 * counts as new. ParseInt32 is tested by itself first; its digit rules and 32-bit limits show
 * again in the IsNewVersion cases.
 */
#include "core/update/updatecheck.h"

#include <gtest/gtest.h>

namespace marvetta {
namespace {

TEST(ParseInt32Test, AcceptsDecimalDigitsWithAnOptionalSign) {
  EXPECT_EQ(ParseInt32("0"), 0);
  EXPECT_EQ(ParseInt32("1"), 1);
  EXPECT_EQ(ParseInt32("220"), 220);
  EXPECT_EQ(ParseInt32("+7"), 7);
  EXPECT_EQ(ParseInt32("-7"), -7);
  EXPECT_EQ(ParseInt32("007"), 7);
  EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(ParseInt32("-2147483648"), -2147483647 - 1);
  for (const char* bad : {"", "+", "-", "abc", "23b", " 1", "1 ", "2147483648", "-2147483649",
                          "99999999999999999999", "0x10", "1.5"}) {
    // Checks for an empty optional, since 0 is a valid result and could not signal failure.
    EXPECT_FALSE(ParseInt32(bad).has_value()) << bad;
  }
}

TEST(CheckRequestFieldsTest, ListsTheFieldsInWireOrder) {
  const CheckRequest request{.appCaption = "QUILLON - Marvetta",
                             .appVersion = "2.2",
                             .computerName = "HOST",
                             .userName = "ann",
                             .osDescription = "Debian (Version 6.1, Build 0, 64-bit Edition)",
                             .locale = "en-US",
                             .machineGuid = ""};
  // Order counts in a vector comparison. Values stand unencoded, and an empty machineGuid still
  // gives its field.
  const std::vector<std::string> expected = {
      "cmd=check",    "appname=QUILLON - Marvetta",
      "version=2.2",  "computername=HOST",
      "username=ann", "os=Debian (Version 6.1, Build 0, 64-bit Edition)",
      "local=en-US",  "guid=",
  };
  EXPECT_EQ(CheckRequestFields(request), expected);
}

struct ReplyCase {
  const char* name;
  std::string text;
  bool usable;
  const char* version;
  const char* url;
  const char* important;
};

TEST(ReadCheckReplyTest, ReadsTheNumberedLines) {
  // The blank lines hold places 2 and 4; dropping one would shift the later tags off their
  // numbers.
  const std::string full =
      "<version>2.3</version>\r\n<url>https://x.example/d</url>\r\n\r\n<result>1</result>\r\n"
      "\r\n<important>Read me</important>\r\n";
  const ReplyCase cases[] = {
      {"full reply", full, true, "2.3", "https://x.example/d", "Read me"},
      {"status 0 is usable too", "<version>2.3</version>\n<url></url>\nx\n<result>0</result>", true,
       "2.3", "", ""},
      {"status 2", "<version>2.3</version>\n\n\n<result>2</result>", false, "2.3", "", ""},
      {"status empty", "<version>2.3</version>\n\n\n<result></result>", false, "2.3", "", ""},
      {"three lines", "<version>2.3</version>\n<url>u</url>\n<result>1</result>", false, "2.3", "u",
       ""},
      {"empty", "", false, "", "", ""},
      {"HTML page", "<html>\n<body>\n<h1>Error</h1>\n</body>\n</html>", false, "", "", ""},
      {"byte-order mark hides line 0",
       "\xEF\xBB\xBF<version>2.3</version>\n<url>u</url>\n\n<result>1</result>", true, "", "u", ""},
      {"lone CR lines", "<version>2.3</version>\r<url>u</url>\r\r<result>1</result>", true, "2.3",
       "u", ""},
      {"tags on the wrong lines", "<result>1</result>\n<version>2.3</version>\n\n\n", false, "", "",
       ""},
      {"important kept untrimmed", "\n\n\n<result>1</result>\n\n<important>  hi </important>", true,
       "", "", "  hi "},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckReply reply = ReadCheckReply(c.text);
    EXPECT_EQ(reply.usable, c.usable);
    EXPECT_EQ(reply.version, c.version);
    EXPECT_EQ(reply.url, c.url);
    EXPECT_EQ(reply.important, c.important);
  }
}

TEST(IsMessageShownTest, NeedsSomethingBeyondSpacesAndControls) {
  EXPECT_FALSE(IsMessageShown(""));
  EXPECT_FALSE(IsMessageShown("    "));
  EXPECT_FALSE(IsMessageShown(" \t\r\n\x01 "));
  EXPECT_TRUE(IsMessageShown(" x "));
  // Bytes above 0x7F must count as visible; where char is signed they are negative, and a plain
  // comparison with a space would take them for controls.
  EXPECT_TRUE(IsMessageShown("\xC3\xA9"));
}

struct VersionCase {
  const char* server;
  const char* app;
  bool isNew;
};

// The texts must differ, and the server's text without its dots must parse as a 32-bit integer.
// "..." leaves nothing to parse, and eleven nines exceed 2147483647, so neither is new.
TEST(IsNewVersionTest, DiffersByTextAndConvertsWithoutDots) {
  const VersionCase cases[] = {
      {"2.3", "2.2", true},
      {"2.2", "2.2", false},
      {"2.2.0", "2.2", true},  // the texts differ and 220 converts
      {"2.1", "2.2", true},    // by text, not by number
      {"2.3b", "2.2", false},  // 23b does not convert
      {"", "2.2", false},
      {"...", "2.2", false},
      {"v2.3", "2.2", false},
      {"2.3 ", "2.2", false},
      {"9.9.9.9.9.9.9.9.9.9.9", "2.2", false},  // too large for 32 bits
      {"-1", "2.2", true},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(IsNewVersion(c.server, c.app), c.isNew) << c.server << " vs " << c.app;
  }
}

}  // namespace
}  // namespace marvetta
