#include "core/browse/lineindex.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/text/newlines.h"

namespace marvetta {
namespace {

constexpr std::uint64_t kOpenEnd = UINT64_MAX;
constexpr std::uint64_t kThreadThreshold = 64u << 20;
constexpr unsigned kMaxThreads = 4;

// Where a scan stands between two reads; a scan can stop at any byte and
// go on later from here.
struct ScanState {
  std::uint64_t position = 0;          // the next byte to read, at a unit's start
  std::uint64_t newlines = 0;          // LFs passed since the scan's first line
  std::uint64_t last_checkpoint = 0;   // offset of the last checkpoint taken
  std::uint64_t until_checkpoint = 0;  // LFs to pass before the next one
  std::uint64_t partial = 0;           // bytes of an unfinished unit at the end
};

std::uint64_t LinesPerCheckpoint(const IndexOptions& options) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(1, options.lines_per_checkpoint));
}

// Scans from state.position up to `end` (with kOpenEnd, until a read
// returns nothing) through `buffer`, adding a checkpoint {LFs passed, offset}
// to `out` at each line start the rules pick. Returns false when a read
// failed or the file ended before `end`.
template <typename Checkpoints>
bool Scan(const ReadAtFunction& read, LineEncoding encoding, ScanState& state, std::uint64_t end,
          std::vector<char>& buffer, const IndexOptions& options, Checkpoints& out) {
  const std::uint64_t every = LinesPerCheckpoint(options);
  const std::size_t unit = UnitSize(encoding);
  while (state.position < end) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - state.position));
    std::size_t got = 0;
    try {
      got = read(state.position, buffer.data(), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    got = std::min(got, wanted);
    // Only whole units count; a part of one at the end is read again.
    state.partial = got % unit;
    got -= state.partial;
    if (got == 0) return end == kOpenEnd;
    if (state.position - state.last_checkpoint >= options.bytes_per_checkpoint)
      state.until_checkpoint = 1;
    std::size_t at = 0;
    for (;;) {
      NewlineSearch hit =
          FindNthLineEnd(encoding, buffer.data() + at, got - at, state.until_checkpoint);
      state.newlines += hit.seen;
      if (!hit.found) {
        state.until_checkpoint -= hit.seen;
        break;
      }
      at += hit.offset + unit;
      state.last_checkpoint = state.position + at;
      out.push_back({static_cast<std::int64_t>(state.newlines), state.last_checkpoint});
      state.until_checkpoint = every;
    }
    state.position += got;
  }
  return true;
}

// What one chunk of the pass found. Line numbers in `checkpoints` count the
// LFs from the chunk's start; the merge turns them into file line numbers.
struct ChunkScan {
  bool done = false;
  std::uint64_t bytes = 0;
  std::uint64_t newlines = 0;
  bool reached_end = true;  // false: a read failed or the file ended early
  std::vector<Checkpoint> checkpoints;
};

// Scans [begin, end) of the file; with end kOpenEnd, until a read returns
// nothing.
ChunkScan ScanChunk(const ReadAtFunction& read, LineEncoding encoding, std::uint64_t begin,
                    std::uint64_t end, std::vector<char>& buffer, const IndexOptions& options) {
  ChunkScan scan;
  ScanState state{begin, 0, begin, LinesPerCheckpoint(options)};
  scan.reached_end = Scan(read, encoding, state, end, buffer, options, scan.checkpoints);
  scan.checkpoints.shrink_to_fit();  // it may wait for earlier chunks
  scan.bytes = state.position + state.partial - begin;
  scan.newlines = state.newlines;
  return scan;
}

unsigned ChooseThreads(std::uint64_t size, const IndexOptions& options) {
  if (options.threads > 0) return options.threads;
  if (size < kThreadThreshold) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// Threads besides the caller's running `work`, `threads` in all at most;
// fewer when no more can be had, the ones there then sharing the chunks.
template <typename Work>
std::vector<std::thread> StartHelpers(unsigned threads, const Work& work) {
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  return helpers;
}

std::vector<char> ReadBuffer(const IndexOptions& options, LineEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return std::vector<char>(std::max(unit, options.read_size - options.read_size % unit));
}

// The file's first two bytes, or fewer; none when they cannot be read (the
// pass meets the failure).
std::string FirstBytes(const ReadAtFunction& read) {
  char head[2] = {};
  std::size_t got = 0;
  try {
    got = read(0, head, sizeof head);
  } catch (const std::exception&) {
    got = 0;
  }
  return std::string(head, std::min(got, sizeof head));
}

// The encoding the pass counts in, and where the first line starts: after
// the encoding's mark when the file starts with it.
struct FirstLineStart {
  LineEncoding encoding;
  std::uint64_t offset;
};
FirstLineStart FirstLine(const ReadAtFunction& read, const IndexOptions& options) {
  // Bytes have no mark: nothing to read.
  if (options.encoding == LineEncoding::kBytes) return {LineEncoding::kBytes, 0};
  const std::string first = FirstBytes(read);
  const LineEncoding encoding = options.encoding.value_or(EncodingOfMark(first));
  const std::string_view mark = MarkOf(encoding);
  return {encoding, !mark.empty() && first.starts_with(mark) ? mark.size() : 0};
}

// Lines counted from `start` in `bytes` counted in all: none without a
// whole unit after the start.
std::int64_t LineCount(std::uint64_t bytes, std::uint64_t start, std::size_t unit,
                       std::uint64_t newlines) {
  return (bytes - start) / unit == 0 ? 0 : static_cast<std::int64_t>(newlines) + 1;
}

}  // namespace

Checkpoint LineIndex::CheckpointBefore(std::int64_t line) const {
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                [](std::int64_t l, const Checkpoint& c) { return l < c.line; });
  return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

LineIndex BuildLineIndex(const ReadAtFunction& read, std::uint64_t size,
                         const IndexOptions& options) {
  LineIndex index;
  const FirstLineStart first_line = FirstLine(read, options);
  const LineEncoding encoding = first_line.encoding;
  const std::uint64_t start = first_line.offset;
  const std::size_t unit = UnitSize(encoding);
  index.encoding_ = encoding;
  index.checkpoints_.front().offset = start;
  index.byte_count_ = start;

  // Chunk i is [start + i * chunk, start + (i + 1) * chunk), whole units;
  // the last one is open-ended.
  const std::uint64_t chunk =
      std::max<std::uint64_t>(unit, (options.chunk_size + unit - 1) / unit * unit);
  const std::uint64_t body = size > start ? size - start : 0;
  const std::uint64_t chunks = std::max<std::uint64_t>(1, (body + chunk - 1) / chunk);
  auto begin_of = [&](std::uint64_t i) { return start + i * chunk; };
  auto end_of = [&](std::uint64_t i) {
    return i + 1 == chunks ? kOpenEnd : start + (i + 1) * chunk;
  };

  std::vector<ChunkScan> scans(chunks);
  std::vector<std::exception_ptr> errors(chunks);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stopped{false};  // a chunk ended early: later ones do not count
  std::mutex merging;
  std::uint64_t merged = 0;    // chunks whose checkpoints are in the index
  std::uint64_t newlines = 0;  // LFs in them

  // Moves the checkpoints of the finished chunks that follow the merged
  // ones into the index, and frees their lists. Called with `merging` held.
  auto merge_finished = [&] {
    while (merged < chunks && scans[merged].done && !stopped) {
      ChunkScan& scan = scans[merged];
      for (const Checkpoint& local : scan.checkpoints)
        index.checkpoints_.push_back(
            {static_cast<std::int64_t>(newlines) + local.line, local.offset});
      newlines += scan.newlines;
      index.byte_count_ += scan.bytes;
      if (!scan.reached_end || errors[merged]) stopped = true;
      std::vector<Checkpoint>().swap(scan.checkpoints);
      ++merged;
    }
  };
  auto work = [&] {
    std::vector<char> buffer = ReadBuffer(options, encoding);
    for (std::uint64_t i; !stopped && (i = next.fetch_add(1)) < chunks;) {
      ChunkScan scan;
      try {
        scan = ScanChunk(read, encoding, begin_of(i), end_of(i), buffer, options);
      } catch (...) {
        errors[i] = std::current_exception();
      }
      std::lock_guard lock(merging);
      scans[i] = std::move(scan);
      scans[i].done = true;
      try {
        merge_finished();
      } catch (...) {
        if (!errors[i]) errors[i] = std::current_exception();
        stopped = true;
      }
      if (stopped) std::vector<Checkpoint>().swap(scans[i].checkpoints);
    }
  };
  const unsigned threads =
      static_cast<unsigned>(std::min<std::uint64_t>(ChooseThreads(size, options), chunks));
  std::vector<std::thread> helpers = StartHelpers(threads, work);
  work();
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);

  index.line_count_ = LineCount(index.byte_count_, start, unit, newlines);
  return index;
}

LineIndex BuildLineIndex(platform::ReadOnlyFile& file, const IndexOptions& options) {
  const platform::FileStatus status = file.Status();
  file.AdviseSequential();
  LineIndex index =
      BuildLineIndex([&file](std::uint64_t offset, void* buffer,
                             std::size_t size) { return file.ReadAt(offset, buffer, size); },
                     status.size, options);
  index.file_id_ = status.id;
  return index;
}

std::uint64_t ExtendLineIndex(const ReadAtFunction& read, LineIndex& index,
                              const IndexOptions& options, std::uint64_t until) {
  const std::uint64_t before = index.byte_count_;
  if (index.line_count_ == 0) {
    // Nothing counted yet: how lines end and where the first one starts
    // are decided as a pass over the file as it is now would decide them.
    const FirstLineStart first_line = FirstLine(read, options);
    index.encoding_ = first_line.encoding;
    index.checkpoints_.front().offset = first_line.offset;
    index.byte_count_ = std::max(index.byte_count_, first_line.offset);
  }
  const std::uint64_t every = LinesPerCheckpoint(options);
  const Checkpoint& last = index.checkpoints_.back();
  const std::uint64_t start = index.checkpoints_.front().offset;
  const std::size_t unit = UnitSize(index.encoding_);
  const std::uint64_t newlines =
      index.line_count_ == 0 ? 0 : static_cast<std::uint64_t>(index.line_count_ - 1);
  // A pass of several chunks may leave more than `every` LFs after the last
  // checkpoint; then the next LF takes one.
  const std::uint64_t since = newlines - static_cast<std::uint64_t>(last.line);
  // A part of a unit left at the end is read again.
  const std::uint64_t whole = index.byte_count_ - (index.byte_count_ - start) % unit;
  ScanState state{whole, newlines, last.offset, since < every ? every - since : 1};

  // Up to `until`, in chunks on several threads where there are enough
  // bytes: the first goes on with the index's own scan, the others scan as
  // the chunks of a pass do, and they join in order. The last chunk runs on
  // to the end, however far.
  const std::uint64_t chunk =
      std::max<std::uint64_t>(unit, (options.chunk_size + unit - 1) / unit * unit);
  const std::uint64_t chunks =
      until == kOpenEnd || until <= whole ? 1 : std::max<std::uint64_t>(1, (until - whole) / chunk);
  const unsigned threads =
      static_cast<unsigned>(std::min<std::uint64_t>(ChooseThreads(until - whole, options), chunks));
  auto begin_of = [&](std::uint64_t i) { return whole + i * chunk; };
  auto end_of = [&](std::uint64_t i) { return i + 1 == chunks ? kOpenEnd : begin_of(i + 1); };
  std::vector<ChunkScan> scans(chunks);
  std::vector<std::exception_ptr> errors(chunks);
  std::atomic<std::uint64_t> next{1};
  auto work = [&] {
    std::vector<char> buffer = ReadBuffer(options, index.encoding_);
    for (std::uint64_t i; (i = next.fetch_add(1)) < chunks;) {
      try {
        scans[i] = ScanChunk(read, index.encoding_, begin_of(i), end_of(i), buffer, options);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers = StartHelpers(threads, work);
  std::exception_ptr first_error;
  bool went_on = false;  // the first chunk reached its end: the next ones follow it
  try {
    std::vector<char> buffer = ReadBuffer(options, index.encoding_);
    went_on = Scan(read, index.encoding_, state, end_of(0), buffer, options, index.checkpoints_) &&
              chunks > 1;
  } catch (...) {
    first_error = std::current_exception();
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (first_error) std::rethrow_exception(first_error);
  for (std::uint64_t i = 1; went_on && i < chunks; ++i) {
    if (errors[i]) std::rethrow_exception(errors[i]);
    const ChunkScan& scan = scans[i];
    for (const Checkpoint& local : scan.checkpoints)
      index.checkpoints_.push_back(
          {static_cast<std::int64_t>(state.newlines) + local.line, local.offset});
    state.newlines += scan.newlines;
    state.position = begin_of(i) + scan.bytes;
    state.partial = 0;
    went_on = scan.reached_end;
  }
  const std::uint64_t counted = state.position + state.partial;
  const std::uint64_t added = counted - before;
  index.byte_count_ = counted;
  index.line_count_ = LineCount(counted, start, unit, state.newlines);
  return added;
}

LineEncoding EncodingOfFile(const ReadAtFunction& read) { return EncodingOfMark(FirstBytes(read)); }

bool CheckpointHolds(const ReadAtFunction& read, const LineIndex& index,
                     const Checkpoint& checkpoint) {
  if (checkpoint.line == 0) return true;
  const std::size_t unit = UnitSize(index.encoding());
  char bytes[2] = {};
  return read(checkpoint.offset - unit, bytes, unit) == unit &&
         FindNthLineEnd(index.encoding(), bytes, unit, 1).found;
}

}  // namespace marvetta
