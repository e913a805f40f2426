// marvetta-tool search: the lines of a log that contain a text, found as
// the window's Search finds them; several files are one log, in the order
// given.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/browse/logfile.h"
#include "core/search/longline.h"
#include "core/search/regex.h"
#include "core/search/resultsfile.h"
#include "core/search/search.h"
#include "core/text/encoding.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"
#include "platform/platform.h"

namespace {

// Exit status when lines were found but a block did not decode ("Encoding
// mismatch!"); 1 and 2 are errors and wrong arguments.
constexpr int kEncodingMismatchStatus = 3;

// With `numbered`, each line is led by its file line's number, from 1, and
// a colon, as grep -n prints them.
void PrintLines(const marvetta::ResultStore& lines, bool numbered) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (numbered) {
      out += std::to_string(lines.file_line(i) + 1);
      out += ':';
    }
    marvetta::AppendUtf8Line(lines.line(i), out);
    out += '\n';
    if (out.size() >= (std::size_t{1} << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// search FILE... TEXT [--case-sensitive] [--regex] [--encoding NAME] [--count]
//        [--save OUT] [--line-numbers] [--progress]
//   prints the lines found in UTF-8 as they are found, each followed by LF
//   (and led by its line number and a colon with --line-numbers); with
//   --count only their number, keeping none; with --save writes them to OUT
//   as "Save Results..." does (and prints only the count when --count is
//   also given); with --progress the percentage searched goes to standard
//   error. With --regex TEXT is a regular expression: one that does not
//   compile is an error of the arguments (status 2), and lines that reached
//   its match limit are told on standard error. So are lines longer than
//   4 MiB (core/search/longline.h) that a pattern saw the start of only, or
//   that were kept cut.
int SearchCommand(const ToolArguments& arguments) {
  std::vector<std::string> positional;
  TextOptions options;
  bool count_only = false;
  bool numbered = false;
  bool regex = false;
  std::string save_path;
  bool save = false;
  bool progress = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](const char* option) -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(option) + " needs a value");
      return arguments[++i];
    };
    if (TakeTextOption(arguments, i, options)) continue;
    if (a == "--count") {
      count_only = true;
    } else if (a == "--regex") {
      regex = true;
    } else if (a == "--line-numbers") {
      numbered = true;
    } else if (a == "--progress") {
      progress = true;
    } else if (a == "--save") {
      save_path = value("--save");
      save = true;
    } else if (a.starts_with("--")) {
      throw UsageError("unknown option \"" + a + "\"");
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) throw UsageError("search takes a file and a text");

  const std::u16string text = marvetta::Utf8ToUtf16(positional.back());
  positional.pop_back();
  std::optional<marvetta::Regex> pattern;
  if (regex) pattern.emplace(text, options.case_sensitive);

  // Only a regular file, as for count: a FIFO would give nothing, a device
  // such as /dev/zero would never end. Standard input is kept in a file:
  // the search reads the first bytes for a mark, then all on two cores,
  // and may read a "UTF-8" file again another way.
  const marvetta::LogFiles file = OpenInputs(positional);
  // A compressed file's checkpoints, made here once and found by the search.
  const marvetta::LogBytes bytes = marvetta::BytesOf(file);
  const marvetta::Encoding encoding = EncodingToRead(options, file);
  StderrPercent percent;
  marvetta::SearchControl control;
  if (progress) control.progress = percent.Report();
  // Printed lines go out as they are found, so nothing is kept; a save
  // needs them all, and a count none. A "UTF-8" file with ill-formed bytes
  // is searched again another way after some lines were found, so those are
  // printed at the end; elsewhere that happens only when reading failed,
  // and lines printed by then cannot be taken back.
  control.count_only = count_only && !save;
  if (!save && !count_only && encoding != marvetta::Encoding::Utf8) {
    // Without numbers the lines go straight out as the search writes them.
    if (numbered)
      control.deliver = [](marvetta::ResultStore&& lines) { PrintLines(lines, true); };
    else
      control.write = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
      };
    marvetta::platform::WidenOutputPipe();
    control.restart = [] {
      throw std::runtime_error("reading the file failed part way; the lines printed are not all");
    };
  }
  const marvetta::SearchOutcome outcome =
      pattern ? marvetta::SearchLinesMatching(file, *pattern, encoding, control)
              : marvetta::SearchLines(file, text, options.case_sensitive, encoding, control);
  if (progress) percent.Finish();
  if (save) marvetta::WriteResultsFile(outcome.lines, save_path);
  if (count_only)
    std::printf("%llu\n", static_cast<unsigned long long>(outcome.found));
  else if (!save)
    PrintLines(outcome.lines, numbered);  // what was not printed as it was found
  std::fflush(stdout);
  if (outcome.limit_hits > 0) {
    const std::string count = std::to_string(outcome.limit_hits);
    std::fprintf(stderr, "%s\n", marvetta::LimitHitsMessage(outcome.limit_hits, count).c_str());
  }
  if (outcome.long_lines > 0) {
    const std::string count = std::to_string(outcome.long_lines);
    std::fprintf(stderr, "%s\n", marvetta::LongLinesMessage(outcome.long_lines, count).c_str());
  }
  if (outcome.read_failed) {
    std::fprintf(stderr, "Encoding mismatch!\n");
    return kEncodingMismatchStatus;
  }
  return ReportSearchDamage(bytes, file);
}

const bool registered = RegisterToolCommand(
    {"search",
     "FILE... TEXT [--case-sensitive] [--regex] "
     "[--encoding default|ansi|ascii|utf-7|utf-8|utf-16be|utf-16le] [--count] [--save OUT] "
     "[--line-numbers] [--progress]",
     SearchCommand});

}  // namespace
