// Lines counted by where they lie in a log: the log's line range cut into
// at most kMostBins bins of lines_per_bin() lines each (a power of two), and
// for each bin how many of its lines were counted. This is what an overview
// of a whole log needs to draw, whatever its height, for a few tens of KiB.
//
// Add may be called from several threads at once, and the counts read
// meanwhile (each bin is an atomic counter; a reader sees every count that
// was added before it looked, or a later one). Cover, which may merge
// bins, must not run alongside anything else. Move-only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace marvetta {

class LineBins {
 public:
  static constexpr std::size_t kMostBins = 8192;

  // Bins for lines [0, line_count).
  explicit LineBins(std::int64_t line_count = 0);
  LineBins(LineBins&&) noexcept = default;
  LineBins& operator=(LineBins&&) noexcept = default;

  // The lines the bins reach to: at least the line count given.
  std::int64_t line_capacity() const {
    return lines_per_bin_ * static_cast<std::int64_t>(kMostBins);
  }
  std::int64_t lines_per_bin() const { return lines_per_bin_; }

  // Counts `n` more at `line` (0 <= line < line_capacity()). Safe from
  // several threads.
  void Add(std::int64_t line, std::uint32_t n = 1) {
    bins_[static_cast<std::size_t>(line / lines_per_bin_)].fetch_add(n, std::memory_order_relaxed);
  }

  // The count of bin `bin` (bin < kMostBins): lines [bin * lines_per_bin(),
  // (bin + 1) * lines_per_bin()).
  std::uint32_t at(std::size_t bin) const { return bins_[bin].load(std::memory_order_relaxed); }

  // Widens the bins, merging neighbours, until they reach `line_count`
  // lines (a log that grew). Not while anything else uses the bins.
  void Cover(std::int64_t line_count);

  // Sets every count to 0.
  void Clear();

 private:
  std::unique_ptr<std::atomic<std::uint32_t>[]> bins_;
  std::int64_t lines_per_bin_ = 1;
};

}  // namespace marvetta
