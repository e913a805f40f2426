// marvetta-tool follow: the rows appended to a log as they come, like
// tail -F but with the viewer's row rules, and its answers to rotation,
// truncation and a file that goes away (core/browse/logchange.h), which
// search --follow shares (FollowLog).
#include <cstdio>
#include <string>

#include "core/browse/logchange.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"

namespace {

// Rows shown at start, as tail does.
constexpr std::int64_t kStartRows = 10;
// The longest wait between two looks when no change is notified.
constexpr int kPollMs = 1000;

// Prints the rows from `next` that a line feed has ended, and moves `next`
// past them. A file that changed meanwhile prints nothing now; false when
// the file no longer matches its index, which is then to be counted again.
bool PrintEndedRows(const std::string& path, const marvetta::LineIndex& index, std::int64_t& next) {
  const std::int64_t last = index.line_count() - 2;  // the last row is unfinished
  if (last < next) return true;
  try {
    std::string out;
    for (const std::u16string& row : marvetta::ReadRows(path, index, next, last)) {
      out += marvetta::Utf16ToUtf8(row);
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const marvetta::IndexOutdated&) {
    return false;
  } catch (const std::exception&) {
    return true;  // looked at again on the next change
  }
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the output");
  next = last + 1;
  return true;
}

}  // namespace

void FollowLog(const std::string& path, const LogShown& shown) {
  marvetta::LineIndex index;
  {
    marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(path);
    index = marvetta::BuildLineIndex(file);
  }
  marvetta::platform::ChangeWaiter waiter(path);
  bool outdated = !shown(index, false);
  bool gone = false;
  for (;;) {
    waiter.Wait(kPollMs);
    // A read that found the index outdated counts the file again: a look
    // cannot always tell such a rewrite (in place, at the same size).
    const marvetta::LogChange change = outdated ? marvetta::RecountLineIndex(path, index)
                                                : marvetta::RefreshLineIndex(path, index);
    if (change == marvetta::LogChange::kGone) {
      if (!gone) std::fprintf(stderr, "marvetta-tool: %s is gone; waiting for it\n", path.c_str());
      gone = true;
      continue;
    }
    gone = false;
    const bool rewritten = change == marvetta::LogChange::kRewritten;
    if (rewritten)
      std::fprintf(stderr,
                   "marvetta-tool: %s was replaced, truncated or rewritten; following it from its "
                   "start\n",
                   path.c_str());
    outdated = !shown(index, rewritten);
  }
}

namespace {

// follow FILE: the last rows of FILE, then each row once a line feed ends
// it; runs until it is stopped.
int FollowCommand(const ToolArguments& arguments) {
  if (arguments.size() != 1) throw UsageError("follow takes one file");
  const std::string& path = arguments[0];
  std::int64_t next = -1;
  FollowLog(path, [&](const marvetta::LineIndex& index, bool rewritten) {
    if (next < 0) next = std::max<std::int64_t>(0, index.line_count() - 1 - kStartRows);
    if (rewritten) next = 0;
    return PrintEndedRows(path, index, next);
  });
}

const bool registered = RegisterToolCommand({"follow", "FILE", FollowCommand});

}  // namespace
