// marvetta-tool search: the lines of a log that contain a text, found as
// the window's Search finds them; several files are one log, in the order
// given.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/browse/logfile.h"
#include "core/search/appendedsearch.h"
#include "core/look/level.h"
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

// Writes the lines PrintLines writes, and flushes them out.
void PrintNow(const marvetta::ResultStore& lines, bool numbered) {
  PrintLines(lines, numbered);
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the output");
}

// Tells on standard error the lines that reached the pattern's match limit,
// and the long lines (longline.h), of one search.
void ReportLimits(const marvetta::SearchOutcome& outcome) {
  if (outcome.limit_hits > 0) {
    const std::string count = std::to_string(outcome.limit_hits);
    std::fprintf(stderr, "%s\n", marvetta::LimitHitsMessage(outcome.limit_hits, count).c_str());
  }
  if (outcome.long_lines > 0) {
    const std::string count = std::to_string(outcome.long_lines);
    std::fprintf(stderr, "%s\n", marvetta::LongLinesMessage(outcome.long_lines, count).c_str());
  }
}

// The lines of `lines` whose level is `level`.
marvetta::ResultStore OfLevel(const marvetta::ResultStore& lines, marvetta::Level level) {
  marvetta::ResultStore kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = lines.line(i);
    if (marvetta::LevelOf(line) == level) kept.append_utf8(line, lines.file_line(i));
  }
  return kept;
}

// What search --follow looks for, as the command line says.
struct FollowedSearch {
  std::string path;
  std::u16string text;
  const marvetta::Regex* pattern;  // when set, the lines it matches
  TextOptions options;
  bool numbered;
  std::optional<marvetta::Level> level;  // when set, only lines of it
};

// search --follow: the lines found so far, then those found in each piece
// appended, once a line feed ends them, as `tail -F FILE | grep TEXT` with
// the search's own line rules; a log replaced, truncated or rewritten is
// searched again from its start in the new file (follow's answers, FollowLog),
// its lines numbered from 1 again. Each search reads only what was appended
// since the one before (appendedsearch.h). Runs until it is stopped.
[[noreturn]] void FollowSearch(const FollowedSearch& search) {
  marvetta::LinePlace from;
  std::optional<marvetta::Encoding> encoding;  // as the log read first says
  FollowLog(search.path, [&](const marvetta::LineIndex&, bool rewritten) {
    if (rewritten) from = {};
    std::optional<marvetta::platform::ReadOnlyFile> file;
    try {
      file.emplace(marvetta::platform::ReadOnlyFile::Open(search.path));
    } catch (const marvetta::platform::SystemError&) {
      return true;  // gone again since the look: the next look tells
    }
    // A FIFO or a device would never end: the search stops there.
    if (!file->IsRegularFile()) throw std::runtime_error(search.path + ": Not a regular file");
    if (!encoding) encoding = EncodingToRead(search.options, *file);
    auto print = [&search](const marvetta::ResultStore& lines) {
      if (search.level)
        PrintNow(OfLevel(lines, *search.level), search.numbered);
      else
        PrintNow(lines, search.numbered);
    };
    marvetta::SearchControl control;
    // "UTF-8" with ill-formed bytes may be searched again another way after
    // some lines were handed on: its lines are printed once all are found.
    if (*encoding != marvetta::Encoding::Utf8)
      control.deliver = [&](marvetta::ResultStore&& lines) { print(lines); };
    const marvetta::AppendedOutcome found =
        search.pattern
            ? marvetta::SearchAppendedLinesMatching(*file, *search.pattern, *encoding, from,
                                                    control)
            : marvetta::SearchAppendedLines(*file, search.text, search.options.case_sensitive,
                                            *encoding, from, control);
    print(found.found.lines);
    ReportLimits(found.found);
    if (found.found.read_failed) std::fprintf(stderr, "Encoding mismatch!\n");
    from = found.next;
    return true;
  });
}

// search FILE... TEXT [--case-sensitive] [--regex] [--encoding NAME] [--count]
//        [--save OUT] [--line-numbers] [--level LEVEL] [--progress] [--follow]
//   prints the lines found in UTF-8 as they are found, each followed by LF
//   (and led by its line number and a colon with --line-numbers); with
//   --count only their number, keeping none; with --save writes them to OUT
//   as "Save Results..." does (and prints only the count when --count is
//   also given); with --progress the percentage searched goes to standard
//   error. With --regex TEXT is a regular expression: one that does not
//   compile is an error of the arguments (status 2), and lines that reached
//   its match limit are told on standard error. So are lines longer than
//   4 MiB (core/search/longline.h) that a pattern saw the start of only, or
//   that were kept cut. With --level LEVEL only the lines found of that
//   level count (core/look/level.h), as the window recognises them. With
//   --follow it goes on with the lines appended (FollowSearch).
int SearchCommand(const ToolArguments& arguments) {
  std::vector<std::string> positional;
  TextOptions options;
  bool count_only = false;
  bool numbered = false;
  bool regex = false;
  std::string save_path;
  bool save = false;
  bool progress = false;
  bool follow = false;
  std::optional<marvetta::Level> level;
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
    } else if (a == "--follow") {
      follow = true;
    } else if (a == "--level") {
      const std::string& name = value("--level");
      level = marvetta::LevelNamed(name);
      if (!level)
        throw UsageError("--level takes fatal, error, warn, info, debug, trace or none, not \"" +
                         name + "\"");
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
  if (follow) {
    if (count_only || save || progress)
      throw UsageError("--follow goes with neither --count, --save nor --progress");
    if (positional.size() != 1 || positional[0] == kStandardInput)
      throw UsageError("--follow needs one file");
    FollowSearch({positional[0], text, pattern ? &*pattern : nullptr, options, numbered, level});
  }

  // Only a regular file, as for count: a FIFO would give nothing, a device
  // such as /dev/zero would never end. Standard input is kept in a file:
  // the search reads the first bytes for a mark, then all on two cores,
  // and may read a "UTF-8" file again another way.
  const marvetta::LogFiles file = OpenInputs(positional);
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
  // Lines of one level: those found are handed on and sifted as they come,
  // so that only those of the level are kept.
  marvetta::ResultStore of_level;
  std::uint64_t found_of_level = 0;
  if (level) {
    control.count_only = false;
    control.write = nullptr;
    control.deliver = [&](marvetta::ResultStore&& lines) {
      marvetta::ResultStore kept = OfLevel(lines, *level);
      found_of_level += kept.size();
      if (!count_only || save) of_level.append_all(std::move(kept));
    };
    control.restart = [&] {
      of_level = {};
      found_of_level = 0;
    };
  }
  marvetta::SearchOutcome outcome =
      pattern ? marvetta::SearchLinesMatching(file, *pattern, encoding, control)
              : marvetta::SearchLines(file, text, options.case_sensitive, encoding, control);
  if (level) {
    outcome.lines = std::move(of_level);
    outcome.found = found_of_level;
  }
  if (progress) percent.Finish();
  if (save) marvetta::WriteResultsFile(outcome.lines, save_path);
  if (count_only)
    std::printf("%llu\n", static_cast<unsigned long long>(outcome.found));
  else if (!save)
    PrintLines(outcome.lines, numbered);  // what was not printed as it was found
  std::fflush(stdout);
  ReportLimits(outcome);
  if (outcome.read_failed) {
    std::fprintf(stderr, "Encoding mismatch!\n");
    return kEncodingMismatchStatus;
  }
  return ReportSearchDamage(outcome, file);
}

const bool registered = RegisterToolCommand(
    {"search",
     "FILE... TEXT [--case-sensitive] [--regex] "
     "[--encoding default|ansi|ascii|utf-7|utf-8|utf-16be|utf-16le] [--count] [--save OUT] "
     "[--line-numbers] [--level fatal|error|warn|info|debug|trace|none] [--progress] [--follow]",
     SearchCommand});

}  // namespace
