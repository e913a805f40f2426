#include "core/work/progress.h"

#include <algorithm>

namespace marvetta {

ProgressMeter::ProgressMeter(ProgressReport report, std::uint64_t total, Clock::duration interval)
    : report_(std::move(report)),
      total_(total),
      interval_(interval),
      next_report_((Clock::now() + interval).time_since_epoch().count()) {}

void ProgressMeter::Add(std::uint64_t bytes) {
  const std::uint64_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (!report_) return;
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep due = next_report_.load(std::memory_order_relaxed);
  // One thread wins each interval; the others go on at once.
  if (now < due || !next_report_.compare_exchange_strong(due, now + interval_.count())) return;
  std::lock_guard<std::mutex> lock(reporting_);
  report_(std::min(done, total_), total_);
}

int Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return 100;
  // done * 100 could overflow for files past 180 PB; divide first there.
  if (done > UINT64_MAX / 100) return static_cast<int>(done / (total / 100));
  return static_cast<int>(done * 100 / total);
}

}  // namespace marvetta
