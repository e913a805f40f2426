#include "core/look/levelmap.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "core/look/levelrun.h"
#include "core/work/threads.h"

namespace marvetta {
namespace {

constexpr unsigned kMostThreads = 16;
constexpr std::size_t kRidingReadSize = 256u << 10;

unsigned ThreadsFor(unsigned asked) {
  return asked > 0 ? asked : std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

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

// Counts what `run` recognised into `map`, its first line (the one
// before its first line feed) being `first`.
void AddRun(const LevelRun& run, std::int64_t first, LevelMap& map) {
  // The marked lines of one bin and kind are added at once: a run's lines
  // lie in few bins, and a count riding joins them one run at a time.
  const std::int64_t per_bin = map.errors().lines_per_bin();
  std::int64_t line = 0;
  std::uint32_t errors = 0;
  std::uint32_t warnings = 0;
  const auto add = [&] {
    if (errors > 0) map.Add(line, Level::kError, errors);
    if (warnings > 0) map.Add(line, Level::kWarn, warnings);
    errors = warnings = 0;
  };
  for (const LevelRun::Marked& marked : run.marked()) {
    const std::int64_t at = first + static_cast<std::int64_t>(marked.after);
    if (at / per_bin != line / per_bin) add();
    line = at;
    ++(marked.level >= Level::kError ? errors : warnings);
  }
  add();
  map.AddTally(run.tally());
}

// Counts one line of `level`.
void AddLine(std::int64_t line, Level level, LevelMap& map) {
  map.Add(line, level);
  std::array<std::uint64_t, kLevelCount> one{};
  ++one[static_cast<std::size_t>(level)];
  map.AddTally(one);
}

// One chunk's pass, from its first line (a checkpoint), its counts kept
// until it ends: a failed read ends it there, the lines after it uncounted.
void ScanChunk(const ReadAtFunction& read, LineEncoding encoding, const Chunk& chunk,
               std::int64_t first_line, std::vector<char>& buffer, LevelMap& map,
               const std::stop_token& stop) {
  const std::size_t unit = UnitSize(encoding);
  const std::int64_t skipped = std::max<std::int64_t>(first_line - chunk.begin.line, 0);
  LevelRun run(encoding, /*at_line_start=*/true, static_cast<std::uint64_t>(skipped));
  std::uint64_t at = chunk.begin.offset;
  while (at < chunk.end.offset && !stop.stop_requested()) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), chunk.end.offset - at));
    std::size_t got = 0;
    try {
      got = std::min(read(at, buffer.data(), wanted), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    got -= got % unit;
    if (got == 0) break;
    run.Add({buffer.data(), got});
    at += got;
  }
  AddRun(run, chunk.begin.line, map);
  // The text's last line, which no line feed ends (the empty one after a
  // final line feed among them).
  const std::int64_t last = chunk.begin.line + static_cast<std::int64_t>(run.line_feeds());
  if (at == chunk.end.offset && last < chunk.end.line && last >= first_line)
    AddLine(last, LevelOfPrefix(encoding, run.tail()), map);
}

// The level pass riding a count: each chunk's part is a run, and the
// joins finish the lines that lie across chunks, in order.
class LevelRider : public PassRider {
 public:
  explicit LevelRider(LevelMap& map) : map_(map) {}

  std::unique_ptr<Part> Begin(LineEncoding encoding) override {
    return std::make_unique<RunPart>(encoding);
  }

  void Join(Part& part, std::uint64_t line_feeds_before) override {
    const RunPart& joined = static_cast<RunPart&>(part);
    const LevelRun& run = joined.run;
    encoding_ = joined.encoding;
    // The line begun before the run goes on in its head.
    KeepPrefix(open_, run.head(), encoding_);
    if (run.line_feeds() == 0) return;
    const auto first = static_cast<std::int64_t>(line_feeds_before);
    map_.Cover(first + static_cast<std::int64_t>(run.line_feeds()) + 1);
    AddLine(first, LevelOfPrefix(encoding_, open_), map_);
    AddRun(run, first, map_);
    open_ = run.tail();
    open_line_ = first + static_cast<std::int64_t>(run.line_feeds());
  }

  // Counts the text's last line, once the pass has counted `line_count`.
  void Finish(std::int64_t line_count) {
    if (open_line_ >= line_count) return;
    map_.Cover(line_count);
    AddLine(open_line_, LevelOfPrefix(encoding_, open_), map_);
  }

 private:
  struct RunPart : Part {
    explicit RunPart(LineEncoding encoding)
        : encoding(encoding), run(encoding, /*at_line_start=*/false) {}
    void Read(std::string_view units) override { run.Add(units); }
    LineEncoding encoding;
    LevelRun run;
  };

  LevelMap& map_;
  LineEncoding encoding_ = LineEncoding::kBytes;
  std::string open_;           // the first units of the line the last run left unended
  std::int64_t open_line_ = 0;  // its number
};

// BuildLineIndex(build) with the level pass riding it.
template <typename Build>
LineIndex WithLevels(LevelMap& map, IndexOptions options, const Build& build) {
  LevelRider rider(map);
  options.rider = &rider;
  if (options.threads == 0) {
    options.threads = ThreadsFor(0);
    options.chunk_size = LevelScanOptions{}.chunk_bytes;
    // The rider reads each read again after the count: a smaller one stays
    // in the core's own cache meanwhile.
    options.read_size = std::min<std::size_t>(options.read_size, kRidingReadSize);
  }
  LineIndex index = build(options);
  rider.Finish(index.line_count());
  return index;
}

}  // namespace

LineIndex BuildLineIndexWithLevels(const LogFiles& files, LevelMap& map, IndexOptions options) {
  return WithLevels(map, options, [&](const IndexOptions& with_rider) {
    return BuildLineIndex(files, with_rider);
  });
}

LineIndex BuildLineIndexWithLevels(const ReadAtFunction& read, std::uint64_t size, LevelMap& map,
                                   IndexOptions options) {
  return WithLevels(map, options, [&](const IndexOptions& with_rider) {
    return BuildLineIndex(read, size, with_rider);
  });
}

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
  first_line = std::max<std::int64_t>(first_line, 0);
  const std::vector<Chunk> chunks = ChunksOf(index, first_line, options.chunk_bytes);
  const std::size_t unit = UnitSize(index.encoding());
  const std::size_t read_size = std::max(options.read_size - options.read_size % unit, unit);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(read_size);
    for (std::size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < chunks.size();)
      ScanChunk(read, index.encoding(), chunks[i], first_line, buffer, map, stop);
  };
  RunOnThreads(
      static_cast<unsigned>(std::min<std::size_t>(ThreadsFor(options.threads), chunks.size())),
      work);
}

}  // namespace marvetta
