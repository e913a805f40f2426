// Browsing a log: the load (count, index and the first 1000 rows) and 60
// rows read at the start and at the end of the file, as the window does
// them; and one look at the followed file when it did not change (its
// status and fingerprint, RefreshLineIndex) beside a status call alone,
// which is all a look of `tail -F` costs. The file is named by
// MARVETTA_BENCH_LOG; compare_browse.py and compare_live.py make one and
// set it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

namespace {

const std::string& LogPath() {
  static const std::string path = [] {
    const char* value = std::getenv("MARVETTA_BENCH_LOG");
    if (value == nullptr) {
      std::fprintf(stderr, "Set MARVETTA_BENCH_LOG to a log file.\n");
      std::exit(2);
    }
    return std::string(value);
  }();
  return path;
}

marvetta::LineIndex IndexOf(const std::string& path) {
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(path);
  return marvetta::BuildLineIndex(file);
}

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    marvetta::LineIndex index = IndexOf(LogPath());
    auto rows = marvetta::ReadRows(LogPath(), index, 0, 999);
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadSixtyRows(benchmark::State& state, bool at_end) {
  static const marvetta::LineIndex index = IndexOf(LogPath());
  const std::int64_t first = at_end ? index.line_count() - 60 : 0;
  for (auto _ : state) {
    auto rows = marvetta::ReadRows(LogPath(), index, first, first + 59);
    if (rows.size() != 60) state.SkipWithError("fewer than 60 rows");
    benchmark::DoNotOptimize(rows.data());
  }
}

void BM_RowsAtStart(benchmark::State& state) { ReadSixtyRows(state, false); }
void BM_RowsAtEnd(benchmark::State& state) { ReadSixtyRows(state, true); }
BENCHMARK(BM_RowsAtStart)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RowsAtEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LookAtAnUnchangedLog(benchmark::State& state) {
  static marvetta::LineIndex index = IndexOf(LogPath());
  for (auto _ : state) {
    if (marvetta::RefreshLineIndex(LogPath(), index) != marvetta::LogChange::kNone)
      state.SkipWithError("the log changed");
  }
}
BENCHMARK(BM_LookAtAnUnchangedLog)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusOfALog(benchmark::State& state) {
  for (auto _ : state) {
    auto status = marvetta::platform::StatusOf(LogPath());
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_StatusOfALog)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
