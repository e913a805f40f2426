// Progress of long work over a file: bytes done out of bytes to do, told
// to a report function often enough to show, rarely enough to cost nothing.
//
// Add() may be called from several threads at once; the report is called
// from whichever thread passes the interval, one call at a time, never
// more often than every `interval` (the first one after one interval has
// passed), and not at all when no report function was given.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace marvetta {

// Told bytes done and bytes to do; done never exceeds total.
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

class ProgressMeter {
 public:
  static constexpr std::chrono::milliseconds kDefaultInterval{50};

  ProgressMeter(ProgressReport report, std::uint64_t total,
                std::chrono::steady_clock::duration interval = kDefaultInterval);

  // Counts `bytes` more done, and reports when the interval has passed.
  void Add(std::uint64_t bytes);

  std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t total() const { return total_; }

 private:
  using Clock = std::chrono::steady_clock;

  ProgressReport report_;
  const std::uint64_t total_;
  const Clock::duration interval_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<Clock::rep> next_report_;  // time of the next report, in clock ticks
  std::mutex reporting_;
};

// Whole percent of `done` out of `total`, 0 to 100 (100 for nothing to do).
int Percent(std::uint64_t done, std::uint64_t total);

}  // namespace marvetta
