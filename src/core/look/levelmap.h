// Where the levels lie in a log: a pass over its lines recognises each
// line's level (level.h) and keeps, for an overview of the whole log, how
// many ERROR-or-worse lines and how many WARN lines lie in each bin of its
// line range (linebins.h), and how many lines there are of each level.
//
// The pass runs over a counted log (beside its line index, after the
// count: ScanLevels) or rides the count itself (BuildLineIndexWithLevels),
// so that every byte is read once. Either way it takes the text in chunks
// of several MiB on several threads (levelrun.h), each line's first bytes
// looked at and the rest only searched for its end. After the count, the
// chunks start at the index's checkpoints, so they need no other line
// numbers and can finish in any order: a LevelMap fills as they finish,
// a window reads it at any time (from any thread) and draws what is there
// so far, and lines_scanned() says how far the pass has come. A failed
// read ends the pass's chunk there (the lines after it stay uncounted), as
// the count treats one; a stop ends it within one read per thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <stop_token>

#include "core/browse/lineindex.h"
#include "core/look/level.h"
#include "core/look/linebins.h"
#include "core/source/readat.h"

namespace marvetta {

class LevelMap {
 public:
  // For lines [0, line_count).
  explicit LevelMap(std::int64_t line_count = 0) : errors_(line_count), warnings_(line_count) {}

  // ERROR, FATAL and the like; WARN.
  const LineBins& errors() const { return errors_; }
  const LineBins& warnings() const { return warnings_; }

  // Lines of `level` counted so far.
  std::uint64_t lines(Level level) const {
    return lines_[static_cast<std::size_t>(level)].load(std::memory_order_relaxed);
  }
  // Lines looked at so far, of every level and of none.
  std::uint64_t lines_scanned() const { return scanned_.load(std::memory_order_relaxed); }

  // Widens the bins for a log that grew to `line_count` lines; not while
  // a pass runs.
  void Cover(std::int64_t line_count) {
    errors_.Cover(line_count);
    warnings_.Cover(line_count);
  }

  // Counts one line, or `n` lines of `level` in the bin of `line`; safe
  // from several threads.
  void Add(std::int64_t line, Level level, std::uint32_t n = 1) {
    if (level >= Level::kError) errors_.Add(line, n);
    else if (level == Level::kWarn) warnings_.Add(line, n);
  }
  // Counts what a part of the pass tallied; safe from several threads.
  void AddTally(const std::array<std::uint64_t, kLevelCount>& by_level);

 private:
  LineBins errors_;
  LineBins warnings_;
  std::array<std::atomic<std::uint64_t>, kLevelCount> lines_{};
  std::atomic<std::uint64_t> scanned_{0};
};

struct LevelScanOptions {
  // Threads at once; 0: one per core, at most 16.
  unsigned threads = 0;
  std::uint64_t chunk_bytes = 8u << 20;
  std::size_t read_size = 1u << 20;
};

// Recognises the level of lines [first_line, index.line_count()) of the
// text behind `read` (TextReads for a compressed log) and counts them into
// `map`, which must cover index.line_count() lines. The index must be of
// that text: a line feed gone from a checkpoint is not noticed here (the
// rows shown catch it). Errors other than failed reads (no memory) are
// thrown.
void ScanLevels(const ReadAtFunction& read, const LineIndex& index, LevelMap& map,
                std::int64_t first_line = 0, const LevelScanOptions& options = {},
                std::stop_token stop = {});

// Counts and indexes `files` as BuildLineIndex does and recognises every
// line's level in the same pass (a PassRider), into `map`, which must be
// empty and whose bins widen as the count goes on: read it once this
// returns. Recognising levels costs more than counting, so without
// options.threads the pass runs on every core (at most 16) in chunks of
// LevelScanOptions' size, as ScanLevels would, where a plain count takes at
// most 4.
LineIndex BuildLineIndexWithLevels(const LogFiles& files, LevelMap& map,
                                   IndexOptions options = {});
// The same over the file behind `read`, of `size` bytes when the pass
// starts.
LineIndex BuildLineIndexWithLevels(const ReadAtFunction& read, std::uint64_t size, LevelMap& map,
                                   IndexOptions options = {});

}  // namespace marvetta
