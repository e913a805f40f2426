#include "app/mainwindow/loadjob.h"

#include <algorithm>
#include <chrono>

#include "core/work/progress.h"

namespace {

// Bytes of the first step, enough for the first screen of rows at once;
// then of each later step.
constexpr std::uint64_t kFirstStep = std::uint64_t{1} << 20;
constexpr std::uint64_t kStep = std::uint64_t{256} << 20;
// How often the window is handed the index so far.
constexpr std::chrono::milliseconds kShowEvery{200};

}  // namespace

LoadJob::LoadJob(marvetta::platform::ReadOnlyFile file, const marvetta::IndexOptions& options,
                 QObject* parent)
    : BackgroundJob(parent), file_(std::move(file)), options_(options), status_(file_.Status()) {}

void LoadJob::Start() {
  BackgroundJob::Start([this, file = std::move(file_), options = options_,
                        status = status_](std::stop_token stop) mutable {
    Run(file, options, status, std::move(stop));
  });
}

void LoadJob::Run(marvetta::platform::ReadOnlyFile& file, const marvetta::IndexOptions& options,
                  const marvetta::platform::FileStatus& status, std::stop_token stop) {
  End end{marvetta::LineIndex(status.id), false};
  marvetta::LineIndex& index = end.index;
  marvetta::ProgressMeter meter(PostPercent(), status.size);
  file.AdviseSequential();
  // Each step reads up to `limit`; a stop reads nothing more, which ends
  // the pass there like the end of the file.
  std::uint64_t limit = kFirstStep;
  const marvetta::ReadAtFunction read = [&](std::uint64_t offset, void* buffer,
                                            std::size_t size) -> std::size_t {
    if (stop.stop_requested() || offset >= limit) return 0;
    const std::size_t got = file.ReadAt(
        offset, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - offset)));
    meter.Add(got);
    return got;
  };
  auto shown = std::chrono::steady_clock::now();
  try {
    for (bool first = true;; first = false) {
      const std::uint64_t wanted = limit - index.byte_count();
      // A step of many bytes is counted on every core.
      const std::uint64_t added = marvetta::ExtendLineIndex(read, index, options, limit);
      if (stop.stop_requested()) {
        end.stopped = true;
        break;
      }
      if (added < wanted) break;  // the end of the file
      limit += kStep;
      if (first || std::chrono::steady_clock::now() - shown >= kShowEvery) {
        shown = std::chrono::steady_clock::now();
        Post([this, so_far = index] { onCounted(so_far); });
      }
    }
  } catch (const std::exception&) {
    // A read error ends the pass like the end of the file, as it always has.
  }
  Post([this, end = std::move(end)] { onFinished(end); });
}
