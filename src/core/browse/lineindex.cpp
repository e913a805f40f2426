#include "core/browse/lineindex.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "core/text/newlines.h"

namespace marvetta {
namespace {

constexpr std::uint64_t kOpenEnd = UINT64_MAX;
constexpr std::uint64_t kThreadThreshold = 64u << 20;
constexpr unsigned kMaxThreads = 4;

// What one chunk of the pass found. Line numbers in `checkpoints` count the
// LFs from the chunk's start; the merge turns them into file line numbers.
struct ChunkScan {
  std::uint64_t bytes = 0;
  std::uint64_t newlines = 0;
  bool reached_end = true;  // false: a read failed or the file ended early
  std::vector<Checkpoint> checkpoints;
};

// Scans [begin, end) of the file through `buffer`; with end kOpenEnd,
// until a read returns nothing.
ChunkScan ScanChunk(const ReadAtFunction& read, std::uint64_t begin, std::uint64_t end,
                    std::vector<char>& buffer, const IndexOptions& options) {
  ChunkScan scan;
  const auto every =
      static_cast<std::uint64_t>(std::max<std::int64_t>(1, options.lines_per_checkpoint));
  std::uint64_t position = begin;
  std::uint64_t last_checkpoint = begin;
  std::uint64_t until_checkpoint = every;  // LFs to pass before the next one
  while (position < end) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - position));
    std::size_t got = 0;
    try {
      got = read(position, buffer.data(), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    if (got == 0) {
      scan.reached_end = end == kOpenEnd;
      break;
    }
    got = std::min(got, wanted);
    if (position - last_checkpoint >= options.bytes_per_checkpoint) until_checkpoint = 1;
    std::size_t at = 0;
    for (;;) {
      NewlineSearch hit = FindNthNewline(buffer.data() + at, got - at, until_checkpoint);
      scan.newlines += hit.seen;
      if (!hit.found) {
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

unsigned ChooseThreads(std::uint64_t size, const IndexOptions& options) {
  if (options.threads > 0) return options.threads;
  if (size < kThreadThreshold) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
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

  std::vector<ChunkScan> scans(chunks);
  std::vector<std::exception_ptr> errors(chunks);
  std::atomic<std::uint64_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(std::max<std::size_t>(1, options.read_size));
    for (std::uint64_t i; (i = next.fetch_add(1)) < chunks;) {
      try {
        scans[i] = ScanChunk(read, begin_of(i), end_of(i), buffer, options);
      } catch (...) {
        errors[i] = std::current_exception();
      }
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

  LineIndex index;
  std::uint64_t newlines = 0;
  for (const ChunkScan& scan : scans) {
    for (const Checkpoint& local : scan.checkpoints)
      index.checkpoints_.push_back(
          {static_cast<std::int64_t>(newlines) + local.line, local.offset});
    newlines += scan.newlines;
    index.byte_count_ += scan.bytes;
    if (!scan.reached_end) break;
  }
  index.line_count_ = index.byte_count_ == 0 ? 0 : static_cast<std::int64_t>(newlines) + 1;
  return index;
}

LineIndex BuildLineIndex(platform::ReadOnlyFile& file, const IndexOptions& options) {
  file.AdviseSequential();
  return BuildLineIndex([&file](std::uint64_t offset, void* buffer,
                                std::size_t size) { return file.ReadAt(offset, buffer, size); },
                        file.Size(), options);
}

}  // namespace marvetta
