// marvetta-tool: the command line over the core, for scripts and
// benchmarks. Each command lives in a file of its own
// (marvetta_tool_<name>.cpp) and puts itself in the table main dispatches
// on with one line:
//
//   static const bool registered = RegisterToolCommand({"count", "FILE", CountCommand});
//
// A command gets its arguments after its name, writes its result to
// standard output and returns the exit status. Errors are thrown as
// exceptions: main prints them to standard error and exits with 1; a
// UsageError also prints the command's usage and exits with 2, and a
// pattern that does not compile (RegexError) exits with 2.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/search/search.h"
#include "core/source/logbytes.h"
#include "core/source/logfiles.h"
#include "core/text/encoding.h"
#include "core/work/progress.h"
#include "platform/platform.h"

using ToolArguments = std::vector<std::string>;

struct ToolCommand {
  std::string_view name;
  std::string_view usage;  // the arguments, as in "FILE FIRST LAST"
  int (*run)(const ToolArguments& arguments);
};

// Adds `command` to the table; returns true so it can initialise a static.
bool RegisterToolCommand(const ToolCommand& command);

// Wrong arguments for a command.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` as a non-negative 64-bit number; throws UsageError naming `what`.
long long ParseCount(const std::string& text, const char* what);

// --progress: the work's percentage on standard error, rewritten in place
// ("\r 42%") whenever it changes. Finish() writes 100% and a line feed.
class StderrPercent {
 public:
  marvetta::ProgressReport Report();
  void Finish();

 private:
  int shown_ = -1;
};
// The options that search and next share: --case-sensitive and
// --encoding NAME.
struct TextOptions {
  bool case_sensitive = false;
  std::optional<marvetta::Encoding> encoding;  // none: as the file's mark says
};

// Takes arguments[i] (and the value after it, moving i on) into `options`
// when it is one of them; false when it is not. Throws UsageError on an
// unknown encoding or a missing value.
bool TakeTextOption(const ToolArguments& arguments, std::size_t& i, TextOptions& options);

// Exit status of a command whose compressed file was damaged: what came
// before the damage was printed, and the damage told on standard error.
inline constexpr int kDamagedStatus = 4;

// Tells on standard error how the compressed file behind `index` is
// damaged, if it is (DamageText); returns kDamagedStatus then, else 0.
int ReportDamage(const marvetta::LineIndex& index, const marvetta::LogFiles& files);

// The same after a search of `files`, from the checkpoints it made or found
// (or, where it went another way, those a pass makes here); the files are
// counted only when their text was found damaged.
int ReportSearchDamage(const marvetta::SearchOutcome& outcome, const marvetta::LogFiles& files);

// The encoding `files` are read in: the one asked for; without one, as the
// window opens a log: UTF-16 in the order of a UTF-16 mark its text starts
// with, "Default" otherwise.
marvetta::Encoding EncodingToRead(const TextOptions& options, const marvetta::LogFiles& files);

// The name that stands for standard input where a command takes a file.
inline constexpr std::string_view kStandardInput = "-";

// The file a command reads: `path` opened as the window opens it (a
// regular file only), or for "-" standard input copied to its end into a
// file of no name (platform::ReadOnlyFile::OfStandardInput), for commands
// that read their input more than once. Throws when it cannot be opened.
marvetta::platform::ReadOnlyFile OpenInput(const std::string& path);

// Told of the log that FollowLog follows: once it is counted, and after
// each later look, `rewritten` when it was replaced, truncated or rewritten
// since (to be shown again from its start). Returns false when reading
// found `index` outdated, so that the next look counts the file again.
using LogShown = std::function<bool(const marvetta::LineIndex& index, bool rewritten)>;

// Follows the log at `path` as follow does, until the program is stopped:
// waits for a change (or a second), looks at the file (logchange.h), tells
// a rewrite and a file gone on standard error, and calls `shown` after
// every look that found the file there. Throws when the file cannot be
// opened at the start.
[[noreturn]] void FollowLog(const std::string& path, const LogShown& shown);

// The files a command reads as one log, in the order given (source/
// logfiles.h), each opened as OpenInput opens it. Throws UsageError when
// there are none.
marvetta::LogFiles OpenInputs(const std::vector<std::string>& paths);
