// archive_browse FILE [PLACES]: browsing a compressed log as the window
// does it, for compare_compressed.py. FILE is counted with its checkpoints
// (the window's count), then 60 rows are read at PLACES places spread from
// its first row to its last (default 10), each as a jump there reads them:
// from the nearest checkpoints, nothing kept from the read before. Prints
// one JSON object: the count's seconds, the lines and text bytes, the
// bytes the line index and the archive's checkpoints take, the resident
// memory after the count and at its peak (KiB), and each place's first row
// with the best of three reads in milliseconds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The resident memory now, in KiB (Linux).
long ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: archive_browse FILE [PLACES]\n");
    return 2;
  }
  const int places = argc > 2 ? std::max(std::stoi(argv[2]), 2) : 10;
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(argv[1]);
  const Clock::time_point start = Clock::now();
  const marvetta::LineIndex index = marvetta::BuildLineIndex(file);
  const double count_seconds = SecondsSince(start);
  const long after_count = ResidentKib();
  const std::uint64_t index_bytes =
      index.checkpoints().size() * sizeof(marvetta::Checkpoint) +
      (index.archive() ? index.archive()->MemoryBytes() : 0);

  const marvetta::ReadAtFunction reads = marvetta::ReadsOf(file);
  const std::int64_t last_first = std::max<std::int64_t>(index.line_count() - 60, 0);
  std::string rows = "[";
  for (int k = 0; k < places; ++k) {
    const std::int64_t first = last_first * k / (places - 1);
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const Clock::time_point read_start = Clock::now();
      const auto text = marvetta::ReadRows(reads, index, first, first + 59);
      best = std::min(best, SecondsSince(read_start));
      if (text.size() != 60) {
        std::fprintf(stderr, "archive_browse: %zu rows at %lld\n", text.size(),
                     static_cast<long long>(first));
        return 1;
      }
    }
    rows += (k ? ", " : "") + std::string("{\"row\": ") + std::to_string(first) +
            ", \"ms\": " + std::to_string(best * 1e3) + "}";
  }
  rows += "]";
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "{\"count_seconds\": %.6f, \"lines\": %lld, \"text_bytes\": %llu, \"index_bytes\": %llu, "
      "\"resident_after_count_kib\": %ld, \"peak_resident_kib\": %ld, \"places\": %s}\n",
      count_seconds, static_cast<long long>(index.line_count()),
      static_cast<unsigned long long>(index.byte_count()),
      static_cast<unsigned long long>(index_bytes), after_count, usage.ru_maxrss, rows.c_str());
  return 0;
}
