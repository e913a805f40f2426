#include "app/session/loadjob.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/browse/logfile.h"
#include "core/work/progress.h"

namespace {

// Bytes of the first step, enough for the first screen of rows at once.
constexpr std::uint64_t kFirstStep = std::uint64_t{1} << 20;
// How often the window is handed the index so far.
constexpr std::chrono::milliseconds kShowEvery{200};

// The counts past their first step that run at once, whatever the number
// of logs being opened: more would share the same cores and disk, and each
// would end later. The others wait their turn, their first rows shown.
class CountTurns {
 public:
  // Waits for a turn; false when `stop` came first.
  bool Take(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!free_.wait(lock, stop, [this] { return running_ < kAtOnce; })) return false;
    ++running_;
    return true;
  }
  void Give() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    free_.notify_one();
  }

 private:
  static constexpr int kAtOnce = 2;
  std::mutex mutex_;
  std::condition_variable_any free_;
  int running_ = 0;
};

CountTurns& Turns() {
  static CountTurns turns;
  return turns;
}

}  // namespace

LoadJob::LoadJob(marvetta::LogFiles files, const marvetta::IndexOptions& options, QObject* parent)
    : BackgroundJob(parent), files_(std::move(files)), options_(options), status_(files_.Status()) {}

void LoadJob::Start() {
  BackgroundJob::Start([this, files = std::move(files_), options = options_,
                        status = status_](std::stop_token stop) mutable {
    Run(files, options, status, std::move(stop));
  });
}

void LoadJob::Run(const marvetta::LogFiles& files, const marvetta::IndexOptions& options,
                  const marvetta::platform::FileStatus& status, std::stop_token stop) {
  End end{marvetta::LineIndex(status, files.Layout()), false};
  marvetta::LineIndex& index = end.index;
  marvetta::ProgressMeter meter(PostPercent(), status.size);
  files.AdviseSequential();
  // The first step reads up to `limit`, the rest to the end. A stop reads
  // nothing more, which ends the pass there like the end of the file.
  std::uint64_t limit = kFirstStep;
  const marvetta::ReadAtFunction read = [&](std::uint64_t offset, void* buffer,
                                            std::size_t size) -> std::size_t {
    if (stop.stop_requested() || offset >= limit) return 0;
    const std::size_t got = files.ReadAt(
        offset, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - offset)));
    meter.Add(got);
    return got;
  };
  auto shown = std::chrono::steady_clock::now();
  const marvetta::IndexGrown show = [&](const marvetta::LineIndex& so_far) {
    if (std::chrono::steady_clock::now() - shown < kShowEvery) return;
    shown = std::chrono::steady_clock::now();
    Post([this, so_far] { onCounted(so_far); });
  };
  try {
    if (marvetta::ExtendLineIndex(read, index, options, limit) == limit) {
      Post([this, so_far = index] { onCounted(so_far); });
      if (Turns().Take(stop)) {
        struct Give {
          ~Give() { Turns().Give(); }
        } give;
        limit = UINT64_MAX;
        // The rest on every core, the index handed on as its chunks join.
        marvetta::ExtendLineIndex(read, index, options, status.size, show);
        // What the follower's looks compare the file with.
        index.TakeFingerprint(marvetta::ReadsOf(files));
      }
    }
    end.stopped = stop.stop_requested();
  } catch (const std::exception&) {
    // A read error ends the pass like the end of the file, as it always has.
  }
  Post([this, end = std::move(end)] { onFinished(end); });
}
