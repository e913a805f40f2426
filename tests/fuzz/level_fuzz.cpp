// The level pass over fuzzed bytes against LevelOf, the reference: each
// line's FastLevelOf where it lies, with what the input puts after it in
// the buffer, and the levels counted beside the count of the whole input
// as a log, with fuzzed read and chunk sizes and threads, line by line.
// The input is read as lines of bytes; one that starts with a compressed
// format's first bytes is left to archive_fuzz.
//
// Input: three bytes of settings (read size, chunk size, threads), then
// the log.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/look/levelmap.h"
#include "core/source/logbytes.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

// The lines of `log`, split at every LF from its start.
std::vector<std::string_view> LinesOf(std::string_view log) {
  std::vector<std::string_view> lines;
  if (log.empty()) return lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = log.find('\n', start);
    lines.push_back(log.substr(start, lf == std::string_view::npos ? lf : lf - start));
    if (lf == std::string_view::npos) return lines;
    start = lf + 1;
  }
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  fuzz::FuzzInput input(data, size);
  IndexOptions options;
  options.read_size = 1 + input.Byte() % 64;
  options.chunk_size = 1 + input.Byte() % 128;
  options.threads = 1 + input.Byte() % 3;
  options.encoding = LineEncoding::kBytes;
  const std::string log(input.Rest());
  if (CompressionOf(log) != Compression::kNone) return 0;

  const std::vector<std::string_view> lines = fuzz::LinesOf(log);
  std::array<std::uint64_t, kLevelCount> want{};
  for (const std::string_view line : lines) {
    const Level level = LevelOf(line);
    ++want[static_cast<std::size_t>(level)];
    // Where it lies, the rest of the log readable after it; and alone, in
    // a buffer of its own that ends with it.
    const std::size_t at = static_cast<std::size_t>(line.data() - log.data());
    fuzz::Require(FastLevelOf(line, log.size() - at) == level, "the level where the line lies");
    const std::vector<char> alone(line.begin(), line.end());
    fuzz::Require(FastLevelOf({alone.data(), alone.size()}, alone.size()) == level,
                  "the level of the line alone");
  }

  const ReadAtFunction read = [&log](std::uint64_t offset, void* buffer, std::size_t wanted) {
    if (offset >= log.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(wanted, log.size() - offset);
    log.copy(static_cast<char*>(buffer), n, offset);
    return n;
  };
  LevelMap map;
  const LineIndex index = BuildLineIndexWithLevels(read, log.size(), map, options);
  fuzz::Require(index.line_count() == static_cast<std::int64_t>(lines.size()),
                "the count beside the levels");
  for (int i = 0; i < kLevelCount; ++i)
    fuzz::Require(map.lines(static_cast<Level>(i)) == want[static_cast<std::size_t>(i)],
                  "the lines of each level beside the count");
  return 0;
}
