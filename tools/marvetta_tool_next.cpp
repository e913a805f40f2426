// marvetta-tool next: from a line of a file to the next (or previous) line
// that contains a text, as the window's F3 (Shift+F3) steps.
#include <cstdio>
#include <optional>
#include <string>

#include "core/browse/logfile.h"
#include "core/search/findnext.h"
#include "core/search/regex.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"

namespace {

// next FILE TEXT LINE [--backward] [--case-sensitive] [--regex]
//      [--encoding NAME]
//   prints the number (from 1) of the first line after LINE (before it with
//   --backward) that contains TEXT (that the regular expression TEXT
//   matches with --regex), wrapping around the file's ends; exits with 1
//   when no line does, and with 2 when the pattern does not compile.
int NextCommand(const ToolArguments& arguments) {
  std::vector<std::string> positional;
  TextOptions options;
  auto direction = marvetta::StepDirection::kForward;
  bool regex = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (TakeTextOption(arguments, i, options)) continue;
    const std::string& a = arguments[i];
    if (a == "--backward")
      direction = marvetta::StepDirection::kBackward;
    else if (a == "--regex")
      regex = true;
    else if (a.starts_with("--"))
      throw UsageError("unknown option \"" + a + "\"");
    else
      positional.push_back(a);
  }
  if (positional.size() != 3) throw UsageError("next takes a file, a text and a line number");
  const long long line = ParseCount(positional[2], "LINE");
  if (line == 0) throw UsageError("LINE counts from 1");

  const std::string& path = positional[0];
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(path);
  const marvetta::Encoding encoding = EncodingToRead(options, file);
  const auto from = marvetta::PlaceOfLine(path, encoding, line - 1);
  if (!from) throw std::runtime_error("the file has no line " + positional[2]);
  const std::u16string text = marvetta::Utf8ToUtf16(positional[1]);
  std::optional<marvetta::Regex> pattern;
  if (regex) pattern.emplace(text, options.case_sensitive);
  const auto step = pattern ? marvetta::FindNextLine(path, *pattern, encoding, *from, direction)
                            : marvetta::FindNextLine(path, text, options.case_sensitive, encoding,
                                                     *from, direction);
  if (!step) return 1;
  std::printf("%lld\n", static_cast<long long>(step->line + 1));
  return 0;
}

const bool registered =
    RegisterToolCommand({"next",
                         "FILE TEXT LINE [--backward] [--case-sensitive] [--regex] "
                         "[--encoding default|ansi|ascii|utf-7|utf-8|utf-16be|utf-16le]",
                         NextCommand});

}  // namespace
