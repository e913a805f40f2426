// marvetta-tool count, rows and levels: the line count of a log, rows of
// it as the viewer's list shows them, and its lines per level. Several
// files are one log, in the order given (a rotated set oldest first), as
// the window opens a set.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/look/levelmap.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"

namespace {

// The arguments of count and rows: the plain ones in order, and the
// options. --encoding utf-16le|utf-16be reads the file as UTF-16, and
// --encoding default as bytes; without it, a file with a UTF-16 mark is read
// as UTF-16 and any other as bytes.
struct BrowseArguments {
  std::vector<std::string> plain;
  bool progress = false;
  marvetta::IndexOptions index;
};

BrowseArguments ParseBrowseArguments(const ToolArguments& arguments, bool progress_allowed) {
  BrowseArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--progress" && progress_allowed) {
      parsed.progress = true;
    } else if (argument == "--encoding") {
      const std::string name = i + 1 < arguments.size() ? arguments[++i] : "";
      if (name == "default")
        parsed.index.encoding = marvetta::LineEncoding::kBytes;
      else if (name == "utf-16le")
        parsed.index.encoding = marvetta::LineEncoding::kUtf16LE;
      else if (name == "utf-16be")
        parsed.index.encoding = marvetta::LineEncoding::kUtf16BE;
      else
        throw UsageError("--encoding takes default, utf-16le or utf-16be, not \"" + name + "\"");
    } else if (argument.starts_with("--")) {
      throw UsageError("unknown option \"" + argument + "\"");
    } else {
      parsed.plain.push_back(argument);
    }
  }
  return parsed;
}

// Standard input as positioned reads that only go forward: a read may
// start anywhere from the start of the one before it on. A count on one
// thread reads so (the first bytes for a mark, then from the start on), so
// it can count a pipe as it flows, keeping none of it.
class ForwardReads {
 public:
  std::size_t operator()(std::uint64_t offset, void* buffer, std::size_t size) {
    if (offset < held_at_) throw std::logic_error("standard input cannot be read backward");
    for (;;) {
      // Bytes before `offset` are never asked for again; once they are
      // passed over, nothing is held or the held bytes start at `offset`.
      const std::uint64_t skip = std::min<std::uint64_t>(offset - held_at_, held_.size());
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(skip));
      held_at_ += skip;
      if (held_at_ == offset && !held_.empty()) break;
      held_.resize(std::max<std::size_t>(size, 1));
      held_.resize(input_.Read(held_.data(), held_.size()));
      if (held_.empty()) return 0;
    }
    const std::size_t n = std::min(size, held_.size());
    std::copy_n(held_.begin(), n, static_cast<char*>(buffer));
    return n;
  }

 private:
  marvetta::platform::InputReader input_;
  std::vector<char> held_;  // the bytes from held_at_ on, read and not passed over
  std::uint64_t held_at_ = 0;
};

// The number of lines of standard input, counted as it comes.
std::int64_t CountStandardInput(const marvetta::IndexOptions& options) {
  marvetta::IndexOptions one_thread = options;
  one_thread.threads = 1;
  ForwardReads reads;
  marvetta::LineIndex index;
  marvetta::ExtendLineIndex([&reads](std::uint64_t offset, void* buffer,
                                     std::size_t size) { return reads(offset, buffer, size); },
                            index, one_thread);
  return index.line_count();
}

// count FILE... [--progress] [--encoding E]: the number of lines, in plain
// decimal; with --progress the percentage counted goes to standard error.
// "-" alone counts standard input as it comes (no percentage: its size is
// not known before its end); among other files it is kept in a file first.
int CountCommand(const ToolArguments& arguments) {
  BrowseArguments parsed = ParseBrowseArguments(arguments, true);
  if (parsed.plain.empty()) throw UsageError("count takes a file");
  // No row is read after the count: the fastest decoder, no checkpoints.
  parsed.index.archive_checkpoints = false;
  if (parsed.plain.size() == 1 && parsed.plain[0] == kStandardInput) {
    std::printf("%lld\n", static_cast<long long>(CountStandardInput(parsed.index)));
    return 0;
  }
  const marvetta::LogFiles files = OpenInputs(parsed.plain);
  marvetta::LineIndex index;
  if (parsed.progress) {
    files.AdviseSequential();
    StderrPercent percent;
    marvetta::ProgressMeter meter(percent.Report(), files.Size());
    index = marvetta::LineIndex(files);
    const marvetta::ReadAtFunction read = [&files, &meter](std::uint64_t offset, void* buffer,
                                                           std::size_t wanted) {
      const std::size_t got = files.ReadAt(offset, buffer, wanted);
      meter.Add(got);
      return got;
    };
    marvetta::ExtendLineIndex(read, index, parsed.index, files.Size());
    percent.Finish();
  } else {
    index = marvetta::BuildLineIndex(files, parsed.index);
  }
  std::printf("%lld\n", static_cast<long long>(index.line_count()));
  std::fflush(stdout);
  return ReportDamage(index, files);
}

// rows FILE... FIRST LAST [--encoding E]: rows FIRST to LAST (from 0,
// inclusive, stopping at the log's last row), in UTF-8, each followed by
// LF. Standard input ("-") is kept in a file first: its rows are read after
// it is counted.
int RowsCommand(const ToolArguments& arguments) {
  const BrowseArguments parsed = ParseBrowseArguments(arguments, false);
  if (parsed.plain.size() < 3) throw UsageError("rows takes a file and two row numbers");
  const std::size_t files_named = parsed.plain.size() - 2;
  const long long first = ParseCount(parsed.plain[files_named], "FIRST");
  const long long last = ParseCount(parsed.plain[files_named + 1], "LAST");
  if (first > last) throw UsageError("FIRST comes after LAST");
  const marvetta::LogFiles files = OpenInputs(
      {parsed.plain.begin(), parsed.plain.begin() + static_cast<std::ptrdiff_t>(files_named)});
  const marvetta::LineIndex index = marvetta::BuildLineIndex(files, parsed.index);
  std::string out;
  marvetta::VisitRows(marvetta::ReadsOf(files), index, first, last, [&out](std::u16string& text) {
    out += marvetta::Utf16ToUtf8(text);
    out += '\n';
    if (out.size() >= (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return ReportDamage(index, files);
}

// levels FILE [--encoding E]: the number of lines of each level, the most
// severe first, one "LEVEL<TAB>COUNT" a line, levels recognised as the
// window colours them (core/look/level.h); "none" counts the others.
int LevelsCommand(const ToolArguments& arguments) {
  const BrowseArguments parsed = ParseBrowseArguments(arguments, false);
  if (parsed.plain.size() != 1) throw UsageError("levels takes one file");
  marvetta::platform::ReadOnlyFile file = OpenInput(parsed.plain[0]);
  marvetta::LevelMap map;
  const marvetta::LineIndex index = marvetta::BuildLineIndexWithLevels(file, map, parsed.index);
  for (int i = marvetta::kLevelCount - 1; i >= 0; --i) {
    const auto level = static_cast<marvetta::Level>(i);
    const std::string_view name = marvetta::LevelName(level);
    std::printf("%.*s\t%llu\n", static_cast<int>(name.size()), name.data(),
                static_cast<unsigned long long>(map.lines(level)));
  }
  std::fflush(stdout);
  return ReportDamage(index, file);
}

const bool registered =
    RegisterToolCommand(
        {"levels", "FILE [--encoding default|utf-16le|utf-16be]", LevelsCommand}) &&
    RegisterToolCommand(
        {"count", "FILE... [--progress] [--encoding default|utf-16le|utf-16be]", CountCommand}) &&
    RegisterToolCommand(
        {"rows", "FILE... FIRST LAST [--encoding default|utf-16le|utf-16be]", RowsCommand});

}  // namespace
