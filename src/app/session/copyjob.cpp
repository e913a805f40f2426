/*
 * Gathers the text of row ranges in pieces, so that a stop request and the progress are served
 * between reads. CopyJob runs CopyText on its thread and posts an End to onFinished.
 */
#include "app/session/copyjob.h"

#include <algorithm>
#include <exception>

namespace {

// Rows read between two looks at the stop.
constexpr qint64 kPieceRows = 4096;

}  // namespace

qint64 RowCount(const RowRanges& ranges) {
  qint64 count = 0;
  // Both ends count: rows 5 to 7 are 7 - 5 + 1 = 3.
  for (const auto& [first, last] : ranges) count += last - first + 1;
  return count;
}

QString CopyText(const RowRanges& ranges, const RowTextReader& read, std::stop_token stop,
                 const marvetta::ProgressReport& progress) {
  marvetta::ProgressMeter meter(progress, static_cast<std::uint64_t>(RowCount(ranges)));
  QString text;
  for (const auto& [first, last] : ranges) {
    for (qint64 from = first; from <= last; from += kPieceRows) {
      if (stop.stop_requested()) return text;
      // Rows 0 to 4999 are read as 0 to 4095 and 4096 to 4999.
      const qint64 to = std::min(last, from + kPieceRows - 1);
      read(from, to, text);
      meter.Add(static_cast<std::uint64_t>(to - from + 1));
    }
  }
  return text;
}

CopyJob::CopyJob(RowRanges ranges, RowTextReader read, QObject* parent)
    : BackgroundJob(parent), ranges_(std::move(ranges)), read_(std::move(read)) {}

void CopyJob::Start() {
  BackgroundJob::Start(
      [this, ranges = std::move(ranges_), read = std::move(read_)](std::stop_token stop) {
        End end;
        try {
          end.text = CopyText(ranges, read, stop, PostPercent());
          end.stopped = stop.stop_requested();
        } catch (const std::exception& e) {
          end.error = QString::fromStdString(e.what());
        }
        // A stop requested after the last piece also counts, and drops even a complete text.
        if (end.stopped) end.text.clear();
        Post([this, end = std::move(end)] { onFinished(end); });
      });
}
