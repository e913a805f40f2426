#include "core/look/levelmap.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "core/browse/lineencoding.h"
#include "core/work/threads.h"

namespace marvetta {
namespace {

constexpr unsigned kMostThreads = 16;
// Units of a line handed to LevelOf: enough for its first kLevelScanBytes
// bytes and the few after them that tell whether a word there ends.
constexpr std::size_t kPrefixUnits = kLevelScanBytes + 56;
// Bytes after a read that may be read but are no part of it, so that the
// level of a line near the read's end is taken where it lies too.
constexpr std::size_t kSlack = kPrefixUnits;
// Line ends listed at once.
constexpr std::size_t kListedEnds = 1024;

// Lines [begin.line, end.line) at bytes [begin.offset, end.offset).
struct Chunk {
  Checkpoint begin;
  Checkpoint end;
};

// The chunks from the checkpoint at or before `first_line` to the text's
// end, each starting at a checkpoint and at least `chunk_bytes` long but
// the last.
std::vector<Chunk> ChunksOf(const LineIndex& index, std::int64_t first_line,
                            std::uint64_t chunk_bytes) {
  const std::size_t unit = UnitSize(index.encoding());
  const std::uint64_t start = index.checkpoints().front().offset;
  const std::uint64_t text_end =
      std::max(start, index.byte_count() - (index.byte_count() - start) % unit);
  std::vector<Chunk> chunks;
  Checkpoint begin = index.CheckpointBefore(first_line);
  for (const Checkpoint& checkpoint : index.checkpoints()) {
    if (checkpoint.line <= begin.line || checkpoint.offset - begin.offset < chunk_bytes) continue;
    chunks.push_back({begin, checkpoint});
    begin = checkpoint;
  }
  chunks.push_back({begin, {index.line_count(), text_end}});
  return chunks;
}

// The level of the line units[0, bytes), with `readable` bytes from
// `units` on that may be read.
Level LevelOfUnits(LineEncoding encoding, const char* units, std::size_t bytes,
                   std::size_t readable) {
  if (encoding == LineEncoding::kBytes) return FastLevelOf(std::string_view(units, bytes), readable);
  char16_t text[kPrefixUnits];
  const std::size_t count = bytes / 2;
  const bool big_endian = encoding == LineEncoding::kUtf16BE;
  for (std::size_t i = 0; i < count; ++i) {
    const auto first = static_cast<unsigned char>(units[2 * i]);
    const auto second = static_cast<unsigned char>(units[2 * i + 1]);
    text[i] = static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  return LevelOf(std::u16string_view(text, count));
}

// One chunk's pass, its counts kept until it ends.
class ChunkScan {
 public:
  ChunkScan(LineEncoding encoding, std::int64_t first_line, LevelMap& map)
      : encoding_(encoding), unit_(UnitSize(encoding)), first_line_(first_line), map_(map) {}

  // Reads through `buffer`, all but its last kSlack bytes at a time.
  void Run(const ReadAtFunction& read, const Chunk& chunk, std::vector<char>& buffer,
           const std::stop_token& stop) {
    std::uint64_t at = chunk.begin.offset;
    line_ = chunk.begin.line;
    bool in_tail = false;  // the line's level is known; its end is looked for
    const std::size_t prefix = kPrefixUnits * unit_;
    const std::size_t read_size = buffer.size() - kSlack;
    std::uint32_t ends[kListedEnds];
    while (at < chunk.end.offset && !stop.stop_requested()) {
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(read_size, chunk.end.offset - at));
      std::size_t got = 0;
      try {
        got = std::min(read(at, buffer.data(), wanted), wanted);
      } catch (const std::exception&) {
        got = 0;
      }
      got -= got % unit_;
      if (got == 0) break;
      const bool last_piece = at + got == chunk.end.offset;
      std::size_t p = 0;
      for (std::size_t listed = kListedEnds; listed == kListedEnds;) {
        listed = ListLineEnds(encoding_, buffer.data() + p, got - p, ends, kListedEnds);
        const std::size_t from = p;
        for (std::size_t k = 0; k < listed; ++k) {
          const std::size_t end = from + ends[k];
          if (!in_tail) Count(LevelAt(buffer, p, std::min(end - p, prefix)));
          in_tail = false;
          ++line_;
          p = end + unit_;
        }
      }
      // A line that goes on past the read: its level is taken now when
      // its first bytes are here, else read again from its start.
      if (p < got) {
        if (!in_tail && (got - p >= prefix || last_piece || p == 0)) {
          Count(LevelAt(buffer, p, std::min(got - p, prefix)));
          in_tail = true;
        }
        if (in_tail) p = got;
      }
      at += p;
    }
    // The empty line after a final line feed.
    if (at == chunk.end.offset && !in_tail && line_ < chunk.end.line) Count(Level::kNone);
    map_.AddTally(tally_);
  }

 private:
  Level LevelAt(const std::vector<char>& buffer, std::size_t at, std::size_t bytes) const {
    return LevelOfUnits(encoding_, buffer.data() + at, bytes, buffer.size() - at);
  }

  void Count(Level level) {
    if (line_ < first_line_) return;
    map_.Add(line_, level);
    ++tally_[static_cast<std::size_t>(level)];
  }

  LineEncoding encoding_;
  std::size_t unit_;
  std::int64_t first_line_;
  LevelMap& map_;
  std::int64_t line_ = 0;
  std::array<std::uint64_t, kLevelCount> tally_{};
};

}  // namespace

void LevelMap::AddTally(const std::array<std::uint64_t, kLevelCount>& by_level) {
  std::uint64_t all = 0;
  for (std::size_t i = 0; i < by_level.size(); ++i) {
    lines_[i].fetch_add(by_level[i], std::memory_order_relaxed);
    all += by_level[i];
  }
  scanned_.fetch_add(all, std::memory_order_relaxed);
}

void ScanLevels(const ReadAtFunction& read, const LineIndex& index, LevelMap& map,
                std::int64_t first_line, const LevelScanOptions& options, std::stop_token stop) {
  if (first_line >= index.line_count()) return;
  const std::vector<Chunk> chunks =
      ChunksOf(index, std::max<std::int64_t>(first_line, 0), options.chunk_bytes);
  const std::size_t unit = UnitSize(index.encoding());
  const std::size_t read_size = std::max(options.read_size - options.read_size % unit,
                                         2 * kPrefixUnits * unit);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(read_size + kSlack);
    for (std::size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < chunks.size();)
      ChunkScan(index.encoding(), first_line, map).Run(read, chunks[i], buffer, stop);
  };
  const unsigned threads =
      options.threads > 0 ? options.threads
                          : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  RunOnThreads(static_cast<unsigned>(std::min<std::size_t>(threads, chunks.size())), work);
}

}  // namespace marvetta
