/*
 * Counts a file's lines and notes checkpoints, each a line number and the offset where that line
 * starts, so that a reader can begin near any line. BuildLineIndex cuts the file into parts, scans
 * each with ScanPart on its own thread and joins the results in file order. A part knows only its
 * own line feeds, so its line numbers become final in that join. CheckpointBefore then searches
 * the joined list, which must not be empty.
 */
#include "core/lineindex.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/newlines.h"

namespace marvetta {
namespace {

constexpr std::uint64_t kOpenEnd = UINT64_MAX;
constexpr std::uint64_t kSplitThreshold = 64u << 20;
constexpr std::uint64_t kPartAlignment = 1u << 16;
constexpr unsigned kMaxParts = 4;

// What one part of the pass found. Line numbers in `checkpoints` count the
// LFs from the part's start; the merge turns them into file line numbers.
struct PartScan {
  std::uint64_t bytes = 0;
  std::uint64_t newlines = 0;
  bool reached_end = true;  // false: a read failed or the file ended early
  std::vector<Checkpoint> checkpoints;
};

// Scans [begin, end) of the file; with end kOpenEnd, until a read returns
// nothing.
PartScan ScanPart(const ReadAtFunction& read, std::uint64_t begin, std::uint64_t end,
                  const IndexOptions& options) {
  PartScan scan;
  std::vector<char> buffer(options.read_size);
  // At least 1, as the search below looks for the until_checkpoint-th LF.
  const auto every = static_cast<std::uint64_t>(std::max<std::int64_t>(1, options.lines_per_checkpoint));
  std::uint64_t position = begin;
  std::uint64_t last_checkpoint = begin;
  std::uint64_t until_checkpoint = every;  // LFs to pass before the next one
  while (position < end) {
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - position));
    std::size_t got = 0;
    try {
      got = read(position, buffer.data(), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    if (got == 0) {
      // An empty read is the proper end only for the open-ended part; a bounded part has bytes
      // missing.
      scan.reached_end = end == kOpenEnd;
      break;
    }
    got = std::min(got, wanted);
    // Long lines: once enough bytes have passed since the last checkpoint, the next LF makes one.
    // This is tested once per read, so the gap can exceed the limit.
    if (position - last_checkpoint >= options.bytes_per_checkpoint) until_checkpoint = 1;
    std::size_t at = 0;
    for (;;) {
      NewlineSearch hit = FindNthNewline(buffer.data() + at, got - at, until_checkpoint);
      scan.newlines += hit.seen;
      if (!hit.found) {
        // The rest of the count carries over, so the spacing does not depend on where reads end.
        until_checkpoint -= hit.seen;
        break;
      }
      at += hit.offset + 1;
      last_checkpoint = position + at;
      scan.checkpoints.push_back({static_cast<std::int64_t>(scan.newlines), last_checkpoint});
      until_checkpoint = every;
    }
    position += got;
  }
  scan.bytes = position - begin;
  return scan;
}

unsigned ChooseParts(std::uint64_t size, const IndexOptions& options) {
  if (options.parts > 0) return options.parts;
  if (size < kSplitThreshold) return 1;
  // hardware_concurrency may return 0, which the clamp turns into 1.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxParts);
}

}  // namespace

Checkpoint LineIndex::CheckpointBefore(std::int64_t line) const {
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                [](std::int64_t l, const Checkpoint& c) { return l < c.line; });
  return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

LineIndex BuildLineIndex(const ReadAtFunction& read, std::uint64_t size,
                         const IndexOptions& options) {
  const unsigned parts = ChooseParts(size, options);
  std::vector<std::uint64_t> bounds;  // part i is [bounds[i], bounds[i + 1])
  for (unsigned i = 0; i < parts; ++i)
    bounds.push_back(size / parts * i / kPartAlignment * kPartAlignment);
  // The last part reads until the file ends, so bytes added after `size` was taken are counted
  // too.
  bounds.push_back(kOpenEnd);
  // Rounding down can make starts equal: 100000 bytes in 4 parts give 0, 0, 0 and 65536, which
  // leaves two parts.
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  std::vector<PartScan> scans(bounds.size() - 1);
  std::vector<std::exception_ptr> errors(scans.size());
  // An exception leaving a thread would end the program, so each is held in its part's slot and
  // rethrown after the joins.
  auto run = [&](std::size_t i) {
    try {
      scans[i] = ScanPart(read, bounds[i], bounds[i + 1], options);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < scans.size(); ++i) helpers.emplace_back(run, i);
  run(0);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);

  LineIndex index;
  std::uint64_t newlines = 0;
  for (const PartScan& scan : scans) {
    for (const Checkpoint& local : scan.checkpoints)
      index.checkpoints_.push_back(
          {static_cast<std::int64_t>(newlines) + local.line, local.offset});
    newlines += scan.newlines;
    index.byte_count_ += scan.bytes;
    // Later parts are dropped, since the LFs missing here would make their line numbers wrong.
    if (!scan.reached_end) break;
  }
  // What follows the last LF counts as a line even when empty: "a\n" has 2 lines, an empty file 0.
  index.line_count_ = index.byte_count_ == 0 ? 0 : static_cast<std::int64_t>(newlines) + 1;
  return index;
}

LineIndex BuildLineIndex(platform::ReadOnlyFile& file, const IndexOptions& options) {
  file.AdviseSequential();
  return BuildLineIndex(
      [&file](std::uint64_t offset, void* buffer, std::size_t size) {
        return file.ReadAt(offset, buffer, size);
      },
      file.Size(), options);
}

}  // namespace marvetta
