// marvetta-tool count and rows: the line count of a file, and rows of it as
// the viewer's list shows them.
#include <cstdio>
#include <string>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/text/utf.h"
#include "marvetta_tool.h"

namespace {

marvetta::ReadAtFunction ReaderOf(marvetta::platform::ReadOnlyFile& file) {
  return [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
}

// count FILE [--progress]: the number of lines, in plain decimal; with
// --progress the percentage counted goes to standard error.
int CountCommand(const ToolArguments& arguments) {
  const bool progress = arguments.size() == 2 && arguments[1] == "--progress";
  if (arguments.size() != 1 && !progress) throw UsageError("count takes one file");
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(arguments[0]);
  const std::uint64_t size = file.Size();
  marvetta::LineIndex index;
  if (progress) {
    file.AdviseSequential();
    StderrPercent percent;
    marvetta::ProgressMeter meter(percent.Report(), size);
    index = marvetta::BuildLineIndex(
        [&file, &meter](std::uint64_t offset, void* buffer, std::size_t wanted) {
          const std::size_t got = file.ReadAt(offset, buffer, wanted);
          meter.Add(got);
          return got;
        },
        size);
    percent.Finish();
  } else {
    index = marvetta::BuildLineIndex(file);
  }
  std::printf("%lld\n", static_cast<long long>(index.line_count()));
  return 0;
}

// rows FILE FIRST LAST: rows FIRST to LAST (from 0, inclusive, stopping at
// the file's last row), in UTF-8, each followed by LF.
int RowsCommand(const ToolArguments& arguments) {
  if (arguments.size() != 3) throw UsageError("rows takes a file and two row numbers");
  const long long first = ParseCount(arguments[1], "FIRST");
  const long long last = ParseCount(arguments[2], "LAST");
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(arguments[0]);
  const marvetta::LineIndex index = marvetta::BuildLineIndex(file);
  std::string out;
  marvetta::VisitRows(ReaderOf(file), index, first, last, [&out](std::u16string& text) {
    out += marvetta::Utf16ToUtf8(text);
    out += '\n';
    if (out.size() >= (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

const bool registered = RegisterToolCommand({"count", "FILE [--progress]", CountCommand}) &&
                        RegisterToolCommand({"rows", "FILE FIRST LAST", RowsCommand});

}  // namespace
