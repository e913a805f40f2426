/*
 * Counts lines in a fixed number of bins and fits longer logs by doubling the bin width, so memory
 * stays constant.
 */
#include "core/look/linebins.h"

namespace marvetta {

LineBins::LineBins(std::int64_t line_count)
    : bins_(std::make_unique<std::atomic<std::uint32_t>[]>(kMostBins)) {
  Clear();
  Cover(line_count);
}

void LineBins::Cover(std::int64_t line_count) {
  while (line_count > line_capacity()) {
    for (std::size_t i = 0; i < kMostBins; ++i) {
      // Merging in place works because bin i reads bins 2i and 2i + 1, which are not yet
      // overwritten.
      const std::uint32_t merged =
          i < kMostBins / 2 ? at(2 * i) + at(2 * i + 1) : 0;
      bins_[i].store(merged, std::memory_order_relaxed);
    }
    lines_per_bin_ *= 2;
  }
}

void LineBins::Clear() {
  for (std::size_t i = 0; i < kMostBins; ++i) bins_[i].store(0, std::memory_order_relaxed);
}

}  // namespace marvetta
