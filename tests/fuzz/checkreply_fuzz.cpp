// The update check's reply: the line splitter, the tagged-value reader and
// the reply reader on fuzzed text, and a reply built from fuzzed values.
// Lines hold no break or NUL and give the text back when joined; a tag's
// value is exactly what stands between its marks; the reply reader reads
// its numbered lines and nothing else; values written come back.
//
// Input: a mode byte, then the reply (raw mode), or a tag, a version, an
// address, a result and a message separated by NULs (built mode).
#include <algorithm>
#include <string>
#include <vector>

#include "core/update/taggedreply.h"
#include "core/update/updatecheck.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

// The text up to its first NUL with every CR LF and lone CR made an LF.
std::string WithLineFeeds(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string Value(const std::vector<std::string>& lines, std::size_t at, std::string_view tag) {
  return at < lines.size() ? ExtractTagValue(lines[at], tag) : std::string();
}

void CheckRawReply(std::string_view text, std::string_view tag) {
  const std::vector<std::string> lines = SplitReplyLines(text);
  std::string joined;
  for (const std::string& line : lines) {
    Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
            "a line holds no break and no NUL");
    joined += line + '\n';
  }
  std::string expected = WithLineFeeds(text);
  if (!expected.empty() && !expected.ends_with('\n')) expected += '\n';
  Require(joined == expected, "the lines joined give the text back");
  for (const std::string& line : lines) {
    const std::string value = ExtractTagValue(line, tag);
    if (!value.empty())
      Require(line == "<" + Lower(tag) + ">" + value + "</" + Lower(tag) + ">",
              "a value is what stands between the tag's marks");
  }
  const CheckReply reply = ReadCheckReply(text);
  Require(reply.version == Value(lines, 0, "version"), "the version is line 0's");
  Require(reply.url == Value(lines, 1, "url"), "the address is line 1's");
  Require(reply.important == Value(lines, 5, "important"), "the message is line 5's");
  const std::string result = Value(lines, 3, "result");
  Require(reply.usable == (result == "0" || result == "1"), "usable by line 3's result alone");
}

void CheckBuiltReply(FuzzInput& input) {
  auto field = [&input] {
    std::string value(input.TakeUntil('\0'));
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    return value;
  };
  const std::string version = field(), url = field(), result = field(), important = field();
  const std::string text = "<version>" + version + "</version>\r\n<url>" + url +
                           "</url>\r\nignored\n<result>" + result + "</result>\r\r<important>" +
                           important + "</important>";
  const CheckReply reply = ReadCheckReply(text);
  Require(reply.version == version && reply.url == url && reply.important == important,
          "values written come back");
  Require(reply.usable == (result == "0" || result == "1"), "usable for a result of 0 or 1");
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marvetta::fuzz::FuzzInput input(data, size);
  if (input.Byte() % 2 == 0) {
    const std::string_view tag = input.TakeUntil('\n');
    marvetta::fuzz::CheckRawReply(input.Rest(), tag);
  } else {
    marvetta::fuzz::CheckBuiltReply(input);
  }
  return 0;
}
