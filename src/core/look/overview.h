// What the overview strip beside the list draws: the whole log, top to
// bottom, in `height` pixel rows, and in each the share of its lines that
// are ERROR or worse, WARN, marked, or found by the current search. A
// pixel row stands for lines [y * lines / height, (y + 1) * lines /
// height), so a log shorter than the strip has some lines over several
// rows and the strip is always the log's whole length. A share is a count
// over the lines the row
// stands for, so a single line found among millions still shows (count
// 1): the painter draws a tick for any count and a density for the share.
//
// Counts come from bins (linebins.h) that fill while work runs beside the
// window; drawing reads them as they are, so the strip fills in
// progressively. Where a bin spans two pixel rows its count goes to the
// row of its first line. Pure functions of their inputs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/look/linebins.h"
#include "core/look/linemarks.h"

namespace marvetta {

struct OverviewRow {
  std::uint32_t lines = 0;  // the lines the row stands for
  std::uint32_t errors = 0;
  std::uint32_t warnings = 0;
  std::uint32_t marks = 0;
  std::uint32_t matches = 0;

  bool operator==(const OverviewRow&) const = default;
};

// The strip's rows for a log of `lines` lines, `height` pixels high. Any
// of the bins may be null (nothing of that kind to draw).
std::vector<OverviewRow> DrawOverview(std::int64_t lines, int height, const LineBins* errors,
                                      const LineBins* warnings, const LineMarks* marks,
                                      const LineBins* matches);

// The line a click on pixel row `y` (0 at the top, clamped to the strip)
// goes to: the first the row stands for; -1 for an empty log.
std::int64_t OverviewLineAt(int y, std::int64_t lines, int height);

// The pixel rows that stand for `line` (first, last); one row unless the
// log is shorter than the strip.
std::pair<int, int> OverviewRowsOf(std::int64_t line, std::int64_t lines, int height);

}  // namespace marvetta
