/*
 * Pins down how a tagged reply is taken apart: SplitReplyLines cuts the text into lines without
 * their breaks, and ExtractTagValue reads one tag's value from a single line. Each test walks a
 * table of cases, and a failed row is reported by its name while the remaining rows still run.
 */
#include "core/update/taggedreply.h"

#include <gtest/gtest.h>

namespace marvetta {
namespace {

struct TagCase {
  const char* name;
  const char* line;
  const char* tag;
  const char* value;
};

// The marks must open and close the whole line, so one stray space at either end gives an empty
// value. Empty therefore means either no match or nothing between the marks.
TEST(ExtractTagValueTest, ReadsTheValueBetweenTheMarks) {
  const TagCase cases[] = {
      {"plain value", "<version>2.3</version>", "version", "2.3"},
      {"the tag argument is lower-cased", "<version>2.3</version>", "VERSION", "2.3"},
      {"the line must use lower case", "<VERSION>2.3</VERSION>", "version", ""},
      {"nothing between the marks", "<url></url>", "url", ""},
      {"a trailing space after the closing mark", "<version>2.3</version> ", "version", ""},
      {"a leading space before the opening mark", " <version>2.3</version>", "version", ""},
      {"spaces inside stay", "<version> 2.3 </version>", "version", " 2.3 "},
      {"another tag", "<url>x</url>", "version", ""},
      {"only the opening mark", "<version>2.3", "version", ""},
      {"no unescaping", "<important>a &amp; b</important>", "important", "a &amp; b"},
      {"marks inside the value stay", "<url><url>x</url></url>", "url", "<url>x</url>"},
      {"empty line", "", "version", ""},
      {"empty tag", "<>x</>", "", ""},
      {"UTF-8 value", "<important>\xC3\xA9</important>", "important", "\xC3\xA9"},
      {"the marks overlapping", "<a>", "a", ""},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(ExtractTagValue(c.line, c.tag), c.value) << c.name;
  }
}

struct SplitCase {
  const char* name;
  // A std::string, not a const char*, so the text can carry a NUL; that row passes its length of
  // 7, or the constructor would stop there.
  std::string text;
  std::vector<std::string> lines;
};

TEST(SplitReplyLinesTest, SplitsAtCrLfOrCrLf) {
  const SplitCase cases[] = {
      {"empty", "", {}},
      {"one line", "a", {"a"}},
      {"a final break adds no line", "a\r\n", {"a"}},
      {"LF", "a\nb", {"a", "b"}},
      {"CR", "a\rb", {"a", "b"}},
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"empty lines kept", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"leading break", "\na", {"", "a"}},
      {"a NUL ends the text", std::string("a\nb\0c\nd", 7), {"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitReplyLines(c.text), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace marvetta
