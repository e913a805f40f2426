/*
 * Turns a log's line counts and marks into pixel rows. OverviewLineAt maps a row to its first line
 * and OverviewRowsOf maps a line back to its rows; the two must round consistently, or ticks and
 * clicks would disagree. DrawOverview first sets how many lines each row stands for, then adds the
 * bins through AddBins and the marks range by range.
 */
#include "core/look/overview.h"

#include <algorithm>

namespace marvetta {
namespace {

// The first pixel row whose first line is `line` or after it.
std::int64_t FirstRowFrom(std::int64_t line, std::int64_t lines, int height) {
  // Division rounded up, the inverse of the rounding down in OverviewLineAt.
  return (line * height + lines - 1) / lines;
}

// Lines [first, end) of row y, at least one.
std::pair<std::int64_t, std::int64_t> LinesOfRow(int y, std::int64_t lines, int height) {
  const std::int64_t first = OverviewLineAt(y, lines, height);
  const std::int64_t end = y + 1 < height ? OverviewLineAt(y + 1, lines, height) : lines;
  // In a log shorter than the strip, neighbouring rows can start on the same line, which would
  // otherwise leave a row with no lines.
  return {first, std::max(end, first + 1)};
}

// Adds each bin's count to the rows of the bin's first line.
void AddBins(const LineBins& bins, std::int64_t lines, int height, std::vector<OverviewRow>& rows,
             std::uint32_t OverviewRow::*field) {
  const std::int64_t per_bin = bins.lines_per_bin();
  // Rounded up so a partly filled last bin is included; bins wholly past `lines` are not drawn.
  const auto used = static_cast<std::size_t>(
      std::min<std::int64_t>((lines + per_bin - 1) / per_bin, LineBins::kMostBins));
  for (std::size_t bin = 0; bin < used; ++bin) {
    const std::uint32_t count = bins.at(bin);
    if (count == 0) continue;
    const auto [top, bottom] = OverviewRowsOf(static_cast<std::int64_t>(bin) * per_bin, lines, height);
    for (int y = top; y <= bottom; ++y) rows[static_cast<std::size_t>(y)].*field += count;
  }
}

}  // namespace

std::int64_t OverviewLineAt(int y, std::int64_t lines, int height) {
  if (lines <= 0 || height <= 0) return -1;
  // Widened before multiplying, so that the product is not computed in int.
  return static_cast<std::int64_t>(std::clamp(y, 0, height - 1)) * lines / height;
}

std::pair<int, int> OverviewRowsOf(std::int64_t line, std::int64_t lines, int height) {
  if (lines <= 0 || height <= 0) return {0, 0};
  line = std::clamp<std::int64_t>(line, 0, lines - 1);
  const std::int64_t last = std::min<std::int64_t>(FirstRowFrom(line + 1, lines, height) - 1, height - 1);
  const std::int64_t first = std::min(FirstRowFrom(line, lines, height), last);
  return {static_cast<int>(first), static_cast<int>(last)};
}

std::vector<OverviewRow> DrawOverview(std::int64_t lines, int height, const LineBins* errors,
                                      const LineBins* warnings, const LineMarks* marks,
                                      const LineBins* matches) {
  std::vector<OverviewRow> rows(static_cast<std::size_t>(std::max(height, 0)));
  if (lines <= 0 || height <= 0) return rows;
  for (int y = 0; y < height; ++y) {
    const auto [first, end] = LinesOfRow(y, lines, height);
    rows[static_cast<std::size_t>(y)].lines = static_cast<std::uint32_t>(end - first);
  }
  if (errors) AddBins(*errors, lines, height, rows, &OverviewRow::errors);
  if (warnings) AddBins(*warnings, lines, height, rows, &OverviewRow::warnings);
  if (matches) AddBins(*matches, lines, height, rows, &OverviewRow::matches);
  if (!marks) return rows;
  for (const LineMarks::Range& range : marks->ranges()) {
    // The ranges are sorted, so all later ones lie past the end too.
    if (range.first >= lines) break;
    const std::int64_t last = std::min(range.second, lines - 1);
    const int top = OverviewRowsOf(range.first, lines, height).first;
    const int bottom = OverviewRowsOf(last, lines, height).second;
    for (int y = top; y <= bottom; ++y) {
      const auto [first, end] = LinesOfRow(y, lines, height);
      // The overlap of the range with the row: for marks 3 to 12 in 100 lines on 10 rows, row 0
      // gets 7 and row 1 gets 3. Several ranges may add to one row.
      const std::int64_t marked = std::min(last + 1, end) - std::max(range.first, first);
      rows[static_cast<std::size_t>(y)].marks += static_cast<std::uint32_t>(std::max<std::int64_t>(marked, 1));
    }
  }
  return rows;
}

}  // namespace marvetta
