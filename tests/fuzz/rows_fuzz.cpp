// The line index and the range reader over a fuzzed file, with fuzzed
// checkpoint spacing, read sizes, chunks and threads: the count is the line
// feeds plus one, every checkpoint is a line start with the right number,
// and the rows read from any checkpoint, or from any range, are the rows of
// the file split from its start. An index made over part of the file and
// extended to its end is the index of one pass over the whole. The file is
// read as lines of bytes; one that starts with a compressed format's
// first bytes is left to archive_fuzz.
//
// The file changes between looks: read again as a script of changes (see
// LogScript), each look at the changed file (RefreshLineIndex) leaves the
// index a fresh pass would make.
//
// Input: nine bytes of settings, then the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/browse/fingerprint.h"
#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"
#include "core/browse/rangereader.h"
#include "core/browse/rowtext.h"
#include "core/source/logbytes.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

// The file's rows, split at every LF from its start.
std::vector<std::u16string> RowsFromTheStart(std::string_view file) {
  std::vector<std::u16string> rows;
  if (file.empty()) return rows;
  for (std::size_t start = 0;;) {
    const std::size_t lf = file.find('\n', start);
    std::string_view line = file.substr(start, lf == std::string_view::npos ? lf : lf - start);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const bool cut = line.size() > kMaxRowBytes;
    rows.push_back(RowText(line.substr(0, kMaxRowBytes), cut));
    if (lf == std::string_view::npos) return rows;
    start = lf + 1;
  }
}

// Each checkpoint a line start with the right number, in increasing order.
void RequireValidCheckpoints(const LineIndex& index, std::string_view file) {
  const auto& checkpoints = index.checkpoints();
  Require(checkpoints.front() == Checkpoint{0, 0}, "the first checkpoint is the file's start");
  for (std::size_t i = 0; i < checkpoints.size(); ++i) {
    const Checkpoint& c = checkpoints[i];
    if (i > 0) {
      Require(c.line > checkpoints[i - 1].line && c.offset > checkpoints[i - 1].offset,
              "checkpoints increase");
    }
    Require(c.offset <= file.size(), "a checkpoint lies in the file");
    Require(c.offset == 0 || file[c.offset - 1] == '\n', "a checkpoint is a line start");
    Require(c.line == std::count(file.begin(), file.begin() + c.offset, '\n'),
            "a checkpoint's line number counts the line feeds before it");
  }
}

// A log in memory that a script changes: the bytes, and the status a look
// sees. Every change is a write, and the clock ticks at each, as a file
// system's fine clock does. The log never grows past what the fingerprint
// covers whole (its two ends), so that every rewrite can be told: a
// rewrite between the ends of a larger log that keeps its size and first
// and last bytes is what a look cannot tell by design (logchange.h).
struct ChangingLog {
  std::string bytes;
  platform::FileStatus status{{1, 1}, 0, 0};

  static constexpr std::size_t kMaxBytes = 2 * kFingerprintSpan;

  ReadAtFunction Reader() const {
    return [this](std::uint64_t offset, void* buffer, std::size_t size) {
      if (offset >= bytes.size()) return std::size_t{0};
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      return n;
    };
  }
  void Written() {
    if (bytes.size() > kMaxBytes) bytes.resize(kMaxBytes);
    status.size = bytes.size();
    ++status.modified;
  }
};

// Runs the script in `script` on `log`: pieces separated by 0x1E, each a
// change (its first byte says which) and then, unless that byte says to
// wait for the next change, a look that must leave `index` as a fresh pass
// would make it.
void RunLogScript(std::string_view script, const IndexOptions& options) {
  ChangingLog log;
  LineIndex index;
  while (!script.empty()) {
    const std::size_t end = std::min(script.find('\x1E'), script.size());
    std::string_view piece = script.substr(0, end);
    script.remove_prefix(std::min(end + 1, script.size()));
    const std::uint8_t how = piece.empty() ? 0 : static_cast<std::uint8_t>(piece[0]);
    if (!piece.empty()) piece.remove_prefix(1);
    switch (how % 5) {
      case 0:  // appended
        log.bytes += piece;
        break;
      case 1:  // truncated and written again
        log.bytes = piece;
        break;
      case 2: {  // written in place from an offset the next byte picks
        const std::size_t at =
            piece.empty() ? 0 : static_cast<std::uint8_t>(piece[0]) % (log.bytes.size() + 1);
        if (!piece.empty()) piece.remove_prefix(1);
        log.bytes.replace(at, std::min(piece.size(), log.bytes.size() - at), piece);
        break;
      }
      case 3:  // another file at the path
        log.bytes = piece;
        ++log.status.id.file;
        break;
      case 4:  // truncated to a length the next byte picks
        log.bytes.resize(
            piece.empty() ? 0 : static_cast<std::uint8_t>(piece[0]) % (log.bytes.size() + 1));
        break;
    }
    log.Written();
    // A log that turns into an archive while followed is left to the
    // compressed logs' own tests: these properties are of plain bytes.
    if (CompressionOf(std::string_view(log.bytes).substr(0, kMagicBytes)) != Compression::kNone)
      return;
    if (how & 0x80) continue;  // changed again before the next look
    const ReadAtFunction read = log.Reader();
    RefreshLineIndex(read, log.status, index, options);
    const LineIndex fresh = BuildLineIndex(read, log.bytes.size(), options);
    Require(index.byte_count() == fresh.byte_count() && index.line_count() == fresh.line_count(),
            "a look counts the changed file as a fresh pass does");
    Require(index.checkpoints() == fresh.checkpoints(),
            "a look leaves the checkpoints of a fresh pass");
    Require(index.fingerprint() == fresh.fingerprint(),
            "a look leaves the fingerprint of the bytes counted");
  }
}

std::vector<std::u16string> Slice(const std::vector<std::u16string>& rows, std::int64_t first,
                                  std::int64_t last) {
  const auto count = static_cast<std::int64_t>(rows.size());
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, count - 1);
  if (first > last) return {};
  return {rows.begin() + first, rows.begin() + last + 1};
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  using fuzz::Require;
  fuzz::FuzzInput input(data, size);
  IndexOptions options;
  // Lines of bytes, even where the file starts with a UTF-16 mark (which
  // would otherwise make it a file of 16-bit units).
  options.encoding = LineEncoding::kBytes;
  options.lines_per_checkpoint = 1 + input.Byte() % 8;
  options.bytes_per_checkpoint = 1 + input.Byte() % 64;
  options.read_size = 1 + input.Byte() % 32;
  options.chunk_size = 1 + input.Byte() % 64;
  options.threads = 1 + input.Byte() % 3;
  const std::size_t range_read_size = 1 + input.Byte() % 32;
  const std::uint8_t first_pick = input.Byte(), length_pick = input.Byte();
  const std::uint8_t grown_pick = input.Byte();
  const std::string_view file = input.Rest();

  auto reader = [](std::string_view bytes) -> ReadAtFunction {
    return [bytes](std::uint64_t offset, void* buffer, std::size_t size) {
      if (offset >= bytes.size()) return std::size_t{0};
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      return n;
    };
  };
  // A file that begins with a compressed format's magic is read as its
  // text (archive_fuzz's part), not as these bytes.
  if (CompressionOf(file.substr(0, kMagicBytes)) != Compression::kNone) return 0;
  const ReadAtFunction read = reader(file);
  // A file that starts as a compressed one does is read as its text: that
  // is archive_fuzz's to check.
  if (CompressionOfFile(read) != Compression::kNone) return 0;
  const LineIndex index = BuildLineIndex(read, file.size(), options);
  const std::vector<std::u16string> rows = fuzz::RowsFromTheStart(file);

  Require(index.byte_count() == file.size(), "every byte counted");
  Require(index.line_count() == static_cast<std::int64_t>(rows.size()), "line feeds plus one");
  fuzz::RequireValidCheckpoints(index, file);
  for (const Checkpoint& c : index.checkpoints()) {
    const std::int64_t last = c.line + 2;
    Require(ReadRows(read, index, c.line, last, range_read_size) == fuzz::Slice(rows, c.line, last),
            "rows from a checkpoint equal rows from the start");
  }
  const std::int64_t count = index.line_count();
  const std::int64_t first = first_pick % (count + 3) - 1;  // from before the first row on
  const std::int64_t last = first - 1 + length_pick % (count + 3);
  Require(ReadRows(read, index, first, last, range_read_size) == fuzz::Slice(rows, first, last),
          "any range equals the rows from the start");

  // The file as it was before it grew to its present length, then grown:
  // valid checkpoints with any settings, and where lines alone place them
  // (one chunk, no giant line) the very index of one pass.
  const std::string_view before = file.substr(0, grown_pick % (file.size() + 1));
  LineIndex grown = BuildLineIndex(reader(before), before.size(), options);
  Require(ExtendLineIndex(read, grown, options) == file.size() - before.size(),
          "the extension counts the bytes added");
  Require(grown.line_count() == index.line_count() && grown.byte_count() == file.size(),
          "an extended index counts the whole file");
  fuzz::RequireValidCheckpoints(grown, file);
  Require(ReadRows(read, grown, first, last, range_read_size) == fuzz::Slice(rows, first, last),
          "rows through an extended index equal the rows from the start");

  IndexOptions lines_alone = options;
  lines_alone.threads = 1;
  lines_alone.chunk_size = std::uint64_t{1} << 40;
  lines_alone.bytes_per_checkpoint = std::uint64_t{1} << 40;
  LineIndex extended = BuildLineIndex(reader(before), before.size(), lines_alone);
  ExtendLineIndex(read, extended, lines_alone);
  Require(extended.checkpoints() == BuildLineIndex(read, file.size(), lines_alone).checkpoints(),
          "an extended index is the index of one pass");

  fuzz::RunLogScript(file, lines_alone);
  return 0;
}
