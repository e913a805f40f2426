// marvetta-tool next: from a line of a file to the next (or previous) line
// that contains a text, as the window's F3 (Shift+F3) steps.
#include <cstdio>
#include <string>

#include "core/search/findnext.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"

namespace {

// next FILE TEXT LINE [--backward] [--case-sensitive] [--encoding NAME]
//   prints the number (from 1) of the first line after LINE (before it with
//   --backward) that contains TEXT, wrapping around the file's ends; exits
//   with 1 when no line does.
int NextCommand(const ToolArguments& arguments) {
  std::vector<std::string> positional;
  TextOptions options;
  auto direction = marvetta::StepDirection::kForward;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (TakeTextOption(arguments, i, options)) continue;
    const std::string& a = arguments[i];
    if (a == "--backward")
      direction = marvetta::StepDirection::kBackward;
    else if (a.starts_with("--"))
      throw UsageError("unknown option \"" + a + "\"");
    else
      positional.push_back(a);
  }
  if (positional.size() != 3) throw UsageError("next takes a file, a text and a line number");
  const long long line = ParseCount(positional[2], "LINE");
  if (line == 0) throw UsageError("LINE counts from 1");

  const std::string& path = positional[0];
  const marvetta::Encoding encoding = EncodingToRead(options, path);
  const auto from = marvetta::PlaceOfLine(path, encoding, line - 1);
  if (!from) throw std::runtime_error("the file has no line " + positional[2]);
  const auto step = marvetta::FindNextLine(path, marvetta::Utf8ToUtf16(positional[1]),
                                           options.case_sensitive, encoding, *from, direction);
  if (!step) return 1;
  std::printf("%lld\n", static_cast<long long>(step->line + 1));
  return 0;
}

const bool registered =
    RegisterToolCommand({"next",
                         "FILE TEXT LINE [--backward] [--case-sensitive] "
                         "[--encoding default|ansi|ascii|utf-7|utf-8|utf-16be|utf-16le]",
                         NextCommand});

}  // namespace
