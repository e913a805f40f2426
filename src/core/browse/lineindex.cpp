#include "core/browse/lineindex.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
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
  std::uint64_t position = 0;          // the next byte to read
  std::uint64_t newlines = 0;          // LFs passed since the scan's first line
  std::uint64_t last_checkpoint = 0;   // offset of the last checkpoint taken
  std::uint64_t until_checkpoint = 0;  // LFs to pass before the next one
};

std::uint64_t LinesPerCheckpoint(const IndexOptions& options) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(1, options.lines_per_checkpoint));
}

// Scans from state.position up to `end` (with kOpenEnd, until a read
// returns nothing) through `buffer`, adding a checkpoint {LFs passed, offset}
// to `out` at each line start the rules pick. Returns false when a read
// failed or the file ended before `end`.
template <typename Checkpoints>
bool Scan(const ReadAtFunction& read, ScanState& state, std::uint64_t end,
          std::vector<char>& buffer, const IndexOptions& options, Checkpoints& out) {
  const std::uint64_t every = LinesPerCheckpoint(options);
  while (state.position < end) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - state.position));
    std::size_t got = 0;
    try {
      got = read(state.position, buffer.data(), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    if (got == 0) return end == kOpenEnd;
    got = std::min(got, wanted);
    if (state.position - state.last_checkpoint >= options.bytes_per_checkpoint)
      state.until_checkpoint = 1;
    std::size_t at = 0;
    for (;;) {
      NewlineSearch hit = FindNthNewline(buffer.data() + at, got - at, state.until_checkpoint);
      state.newlines += hit.seen;
      if (!hit.found) {
        state.until_checkpoint -= hit.seen;
        break;
      }
      at += hit.offset + 1;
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
ChunkScan ScanChunk(const ReadAtFunction& read, std::uint64_t begin, std::uint64_t end,
                    std::vector<char>& buffer, const IndexOptions& options) {
  ChunkScan scan;
  ScanState state{begin, 0, begin, LinesPerCheckpoint(options)};
  scan.reached_end = Scan(read, state, end, buffer, options, scan.checkpoints);
  scan.checkpoints.shrink_to_fit();  // it may wait for earlier chunks
  scan.bytes = state.position - begin;
  scan.newlines = state.newlines;
  return scan;
}

unsigned ChooseThreads(std::uint64_t size, const IndexOptions& options) {
  if (options.threads > 0) return options.threads;
  if (size < kThreadThreshold) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

std::vector<char> ReadBuffer(const IndexOptions& options) {
  return std::vector<char>(std::max<std::size_t>(1, options.read_size));
}

}  // namespace

Checkpoint LineIndex::CheckpointBefore(std::int64_t line) const {
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                [](std::int64_t l, const Checkpoint& c) { return l < c.line; });
  return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

LineIndex BuildLineIndex(const ReadAtFunction& read, std::uint64_t size,
                         const IndexOptions& options) {
  // Chunk i is [i * chunk, (i + 1) * chunk); the last one is open-ended.
  const std::uint64_t chunk = std::max<std::uint64_t>(1, options.chunk_size);
  const std::uint64_t chunks = std::max<std::uint64_t>(1, (size + chunk - 1) / chunk);
  auto begin_of = [&](std::uint64_t i) { return i * chunk; };
  auto end_of = [&](std::uint64_t i) { return i + 1 == chunks ? kOpenEnd : (i + 1) * chunk; };

  LineIndex index;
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
    std::vector<char> buffer = ReadBuffer(options);
    for (std::uint64_t i; !stopped && (i = next.fetch_add(1)) < chunks;) {
      ChunkScan scan;
      try {
        scan = ScanChunk(read, begin_of(i), end_of(i), buffer, options);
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
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones there share the chunks
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);

  index.line_count_ = index.byte_count_ == 0 ? 0 : static_cast<std::int64_t>(newlines) + 1;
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
                              const IndexOptions& options) {
  const std::uint64_t every = LinesPerCheckpoint(options);
  const Checkpoint& last = index.checkpoints_.back();
  const std::uint64_t newlines =
      index.line_count_ == 0 ? 0 : static_cast<std::uint64_t>(index.line_count_ - 1);
  // A pass of several chunks may leave more than `every` LFs after the last
  // checkpoint; then the next LF takes one.
  const std::uint64_t since = newlines - static_cast<std::uint64_t>(last.line);
  ScanState state{index.byte_count_, newlines, last.offset, since < every ? every - since : 1};
  std::vector<char> buffer = ReadBuffer(options);
  Scan(read, state, kOpenEnd, buffer, options, index.checkpoints_);
  const std::uint64_t added = state.position - index.byte_count_;
  index.byte_count_ = state.position;
  index.line_count_ = index.byte_count_ == 0 ? 0 : static_cast<std::int64_t>(state.newlines) + 1;
  return added;
}

bool CheckpointHolds(const ReadAtFunction& read, const Checkpoint& checkpoint) {
  if (checkpoint.offset == 0) return true;
  char byte = 0;
  return read(checkpoint.offset - 1, &byte, 1) == 1 && byte == '\n';
}

}  // namespace marvetta
