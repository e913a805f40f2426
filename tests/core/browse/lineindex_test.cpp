/*
 * Checks line counting and checkpoint building against answers worked out by simple means:
 * hand-counted cases, a byte-by-byte walk, or a fresh pass over the same bytes. Most tests put
 * bytes in a MemoryFile, build a LineIndex through its reader with small read and chunk sizes, and
 * compare line count, byte count and checkpoints. The newline scanner is tested first, since its
 * counts then serve as the reference for the index. Later tests grow the file and extend the same
 * index, whole or in bounded steps, or make reads fail or end early. Random rounds use fixed
 * seeds, so a failing round comes back on the next run.
 */
#include "core/browse/lineindex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "browse_source.h"
#include "core/browse/logfile.h"
#include "core/text/newlines.h"

namespace marvetta {
namespace {

using testing::MemoryFile;

// The reader holds a pointer to `file`, not a copy. A temporary MemoryFile is still fine as the
// argument, because it lives until the full expression calling this ends, and the pass is over by
// then.
LineIndex IndexOf(const MemoryFile& file, IndexOptions options = {}) {
  return BuildLineIndex(file.Reader(), file.bytes.size(), options);
}

// ---- the count ----

struct CountCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Cases with NUL bytes must be built with an explicit length; made from a plain literal the
  // string would end at the first NUL.
  std::string bytes;
  // Line feeds plus one, but 0 for an empty file. "abc\n" has one feed and so 2 lines, the second
  // of them empty.
  std::int64_t lines;
};

class LineCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(LineCountTest, CountsLineFeedsPlusOneInANonEmptyFile) {
  // Chunks of one byte put the CR and the LF of a pair into different chunks, so a count that
  // depended on seeing both together would differ between the option sets.
  const CountCase& c = GetParam();
  // Also with tiny reads and chunks, whose edges fall anywhere.
  for (IndexOptions options :
       {IndexOptions{}, IndexOptions{.read_size = 1, .threads = 3, .chunk_size = 1},
        IndexOptions{.read_size = 2, .threads = 2, .chunk_size = 3}}) {
    EXPECT_EQ(IndexOf(MemoryFile{c.bytes}, options).line_count(), c.lines)
        << "read size " << options.read_size << ", chunk size " << options.chunk_size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCountTest,
    ::testing::Values(CountCase{"an_empty_file_has_none", "", 0},
                      CountCase{"three_letters_are_one_line", "abc", 1},
                      CountCase{"a_final_line_feed_adds_an_empty_line", "abc\n", 2},
                      CountCase{"a_leading_line_feed_loses_no_line", "\nabc", 2},
                      CountCase{"a_single_line_feed_is_two_empty_lines", "\n", 2},
                      CountCase{"crlf_counts_like_lf", "a\r\nb\r\nc\r\n", 4},
                      CountCase{"lf_only_for_comparison", "a\nb\nc\n", 4},
                      CountCase{"carriage_returns_alone_never_split", "a\rb\rc\r", 1},
                      CountCase{"nul_bytes_are_ordinary", std::string("a\0\nb\0\0\n\0", 9), 3},
                      // "a", LF, U+0A41 in UTF-16LE: bytes 61 00 0A 00 41 0A.
                      CountCase{"utf16_bytes_count_every_0x0a", std::string("a\0\n\0A\n", 6), 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineCountTest, CountsAFileOnDisk) {
  // The process id keeps test processes running at the same time from writing over each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("marvetta_browse_count_" + std::to_string(::getpid()) + ".txt");
  // Binary mode keeps Windows from turning each LF into CRLF, which would change the 14 bytes
  // expected below. The unnamed stream closes at the end of the statement, so the bytes are on
  // file before the index opens it.
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\n\nfour";
  {
    platform::ReadOnlyFile file = OpenLogFile(path.string());
    const LineIndex index = BuildLineIndex(file);
    EXPECT_EQ(index.line_count(), 4);
    EXPECT_EQ(index.byte_count(), 14u);
  }  // closed first: an open file cannot be removed on Windows
  std::filesystem::remove(path);
}

// ---- the newline scanner, against memchr's answer ----

TEST(NewlineScanTest, FindsTheNthLineFeedLikeASimpleWalk) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 300, 'x');
    // The NUL is written out as the fifth character, so index 4 yields it and the scanner meets
    // bytes that would end a C string.
    for (char& b : bytes) b = "ab\n\r\0"[random() % 5];
    std::vector<std::size_t> feeds;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == '\n') feeds.push_back(i);
    ASSERT_EQ(CountNewlines(bytes.data(), bytes.size()), feeds.size());
    // Goes one past the last feed so that a miss is tested too; with no feeds at all, n = 1 is
    // that miss.
    for (std::uint64_t n = 1; n <= feeds.size() + 1; ++n) {
      NewlineSearch hit = FindNthNewline(bytes.data(), bytes.size(), n);
      if (n <= feeds.size()) {
        ASSERT_TRUE(hit.found);
        ASSERT_EQ(hit.offset, feeds[n - 1]);
        // `seen` counts the hit itself. On a miss it is the number of feeds in the whole buffer,
        // which lets a caller subtract it from n and go on in the next buffer.
        ASSERT_EQ(hit.seen, n);
      } else {
        ASSERT_FALSE(hit.found);
        ASSERT_EQ(hit.seen, feeds.size());
      }
    }
  }
}

TEST(NewlineScanTest, ListsEveryLineFeedAsTheWalkFindsThem) {
  std::mt19937 random(8);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 400, 'x');
    for (char& b : bytes) b = "a\n\0"[random() % 3];
    for (const LineEncoding encoding :
         {LineEncoding::kBytes, LineEncoding::kUtf16LE, LineEncoding::kUtf16BE}) {
      const std::size_t unit = UnitSize(encoding);
      // Drops a trailing half unit, so the scanners get whole units only: with two-byte units, 399
      // bytes become 398.
      const std::size_t size = bytes.size() - bytes.size() % unit;
      std::vector<std::uint32_t> feeds;
      for (std::size_t at = 0;;) {
        // Each search starts just past the last hit, and its offset counts from there, so `at` is
        // added to get a place in the buffer. The final search may cover zero bytes and must then
        // report a miss, or the loop would not end.
        const NewlineSearch hit = FindNthLineEnd(encoding, bytes.data() + at, size - at, 1);
        if (!hit.found) break;
        feeds.push_back(static_cast<std::uint32_t>(at + hit.offset));
        at += hit.offset + unit;
      }
      for (const std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        // The list must have room for `most` entries before the call; the return value then says
        // how many were filled. Buffers stay under 400 bytes, so a limit of 1000 never cuts the
        // list, while 1 and 3 often do.
        std::vector<std::uint32_t> listed(most);
        const std::size_t n = ListLineEnds(encoding, bytes.data(), size, listed.data(), most);
        listed.resize(n);
        const std::vector<std::uint32_t> want(
            feeds.begin(), feeds.begin() + static_cast<std::ptrdiff_t>(std::min(most, feeds.size())));
        ASSERT_EQ(listed, want) << "round " << round << ", at most " << most;
      }
    }
  }
}

// ---- the checkpoints ----

// Every checkpoint names a real line start, in increasing order.
void ExpectValidCheckpoints(const std::string& bytes, const LineIndex& index) {
  const auto& checkpoints = index.checkpoints();
  ASSERT_FALSE(checkpoints.empty());
  EXPECT_EQ(checkpoints.front(), (Checkpoint{0, 0}));
  for (std::size_t i = 1; i < checkpoints.size(); ++i) {
    const Checkpoint& c = checkpoints[i];
    ASSERT_GT(c.line, checkpoints[i - 1].line);
    ASSERT_GT(c.offset, checkpoints[i - 1].offset);
    // An offset equal to the size is allowed: it is the start of the empty line after a final line
    // feed. Offsets grow strictly from 0, so the look at the byte before it stays in range.
    ASSERT_LE(c.offset, bytes.size());
    ASSERT_EQ(bytes[c.offset - 1], '\n') << "checkpoint " << i;
    ASSERT_EQ(CountNewlines(bytes.data(), c.offset), static_cast<std::uint64_t>(c.line));
  }
}

TEST(LineIndexTest, CheckpointsAreLineStartsWhateverTheReadsAndChunks) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 2000, 'x');
    for (char& b : bytes) b = "abc\n\r"[random() % 5];
    IndexOptions options;
    // Each option is at least 1, since a spacing or size of zero would make no progress. The small
    // ranges make checkpoints, reads and chunks fall at unrelated places.
    options.lines_per_checkpoint = 1 + random() % 6;
    options.bytes_per_checkpoint = 1 + random() % 100;
    options.read_size = 1 + random() % 70;
    options.chunk_size = 1 + random() % 300;
    options.threads = 1 + random() % 3;
    const LineIndex index = IndexOf(MemoryFile{bytes}, options);
    ExpectValidCheckpoints(bytes, index);
    EXPECT_EQ(index.line_count(),
              bytes.empty()
                  ? 0
                  : static_cast<std::int64_t>(CountNewlines(bytes.data(), bytes.size())) + 1);
  }
}

TEST(LineIndexTest, ACheckpointEveryKLines) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "line " + std::to_string(i) + "\n";
  IndexOptions options;
  options.lines_per_checkpoint = 64;
  const LineIndex index = IndexOf(MemoryFile{bytes}, options);
  ExpectValidCheckpoints(bytes, index);
  ASSERT_EQ(index.checkpoints().size(), 1000u / 64 + 1);
  for (std::size_t i = 0; i < index.checkpoints().size(); ++i)
    EXPECT_EQ(index.checkpoints()[i].line, static_cast<std::int64_t>(i) * 64);
}

TEST(LineIndexTest, TheLineAfterAGiantLineGetsACheckpoint) {
  const std::string bytes = "a\n" + std::string(10000, 'x') + "\nb\nc\n";
  IndexOptions options;
  options.bytes_per_checkpoint = 4096;
  options.read_size = 1024;
  const LineIndex index = IndexOf(MemoryFile{bytes}, options);
  ExpectValidCheckpoints(bytes, index);
  EXPECT_EQ(index.CheckpointBefore(2), (Checkpoint{2, 10003}));
}

TEST(LineIndexTest, StaysUnderOneBytePerHundredLinesWithTheDefaults) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += "2026-01-01 00:00:00.000 [INFO ] a log line\n";
  const LineIndex index = IndexOf(MemoryFile{bytes});
  ExpectValidCheckpoints(bytes, index);
  // The cast matters: in whole numbers the quotient would be 0 and the check below would pass for
  // an index of nearly any size. For 200,001 lines the limit allows about 2,000 bytes of
  // checkpoints.
  const double bytes_per_line =
      static_cast<double>(index.checkpoints().size() * sizeof(Checkpoint)) / index.line_count();
  EXPECT_LT(bytes_per_line, 0.01);
}

TEST(LineIndexTest, CheckpointBeforeFindsTheNearestOneBehind) {
  const std::string bytes = "0\n1\n2\n3\n4\n5\n6\n";
  IndexOptions options;
  options.lines_per_checkpoint = 3;
  const LineIndex index = IndexOf(MemoryFile{bytes}, options);
  // Each line takes two bytes, so line N starts at 2N and the checkpoints are 0/0, 3/6 and 6/12. A
  // line before the first is answered with the first checkpoint, one past the end with the last.
  EXPECT_EQ(index.CheckpointBefore(-5), (Checkpoint{0, 0}));
  EXPECT_EQ(index.CheckpointBefore(2), (Checkpoint{0, 0}));
  EXPECT_EQ(index.CheckpointBefore(3), (Checkpoint{3, 6}));
  EXPECT_EQ(index.CheckpointBefore(5), (Checkpoint{3, 6}));
  EXPECT_EQ(index.CheckpointBefore(100), (Checkpoint{6, 12}));
}

// ---- failed and short reads ----

TEST(LineIndexTest, AFailedReadEndsThePassWithTheBytesReadSoFar) {
  MemoryFile file{std::string(100, '\n')};
  // MemoryFile throws for the whole read, so bytes 40 to 44 are lost with it although they lie
  // before the failing offset. The exception must not reach the caller; the 40 line feeds read
  // make 41 lines.
  file.fail_at = 45;
  IndexOptions options;
  options.read_size = 10;
  const LineIndex index = IndexOf(file, options);
  // Reads of 10: the one covering bytes 40..49 fails.
  EXPECT_EQ(index.byte_count(), 40u);
  EXPECT_EQ(index.line_count(), 41);
}

// An index has to end at the first gap. Bytes counted behind an unread stretch would carry line
// numbers that leave out the feeds in that stretch.
TEST(LineIndexTest, AFailureInAMiddleChunkDropsTheLaterChunks) {
  MemoryFile file{std::string(300000, '\n')};
  file.fail_at = 150000;
  IndexOptions options;
  options.read_size = 1000;
  options.chunk_size = 65536;
  options.threads = 3;
  const LineIndex index = IndexOf(file, options);
  // The third chunk starts at 131072; its read of 149072..150071 fails.
  EXPECT_EQ(index.byte_count(), 149072u);
  EXPECT_EQ(index.line_count(), 149073);
  ExpectValidCheckpoints(file.bytes, index);
}

TEST(LineIndexTest, AFileThatShrankDuringThePassEndsWhereItEnds) {
  MemoryFile file{std::string(300000, 'a')};
  // The pass is told 300,000 bytes, but reads stop inside the second chunk (65536 to 131071), and
  // the later chunks get nothing.
  file.end_at = 100000;
  IndexOptions options;
  options.chunk_size = 65536;
  options.threads = 3;
  EXPECT_EQ(IndexOf(file, options).byte_count(), 100000u);
}

TEST(LineIndexTest, BytesAppendedDuringThePassAreCounted) {
  const MemoryFile file{std::string(1000, '\n')};
  IndexOptions options;
  options.chunk_size = 4;
  // Calls BuildLineIndex directly to give it a stale size of 10. The last chunk has to read on
  // until a read returns nothing, so all 1000 feeds count.
  EXPECT_EQ(BuildLineIndex(file.Reader(), 10, options).line_count(), 1001);
}

// ---- growth ----

TEST(ExtendLineIndexTest, ExtendingMatchesAPassOverTheLongerFile) {
  std::mt19937 random(23);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 1500, 'x');
    for (char& b : bytes) b = "abc\n\r"[random() % 5];
    // Lines alone decide where checkpoints go: no giant lines, one chunk.
    IndexOptions options;
    options.lines_per_checkpoint = 1 + random() % 6;
    options.read_size = 1 + random() % 70;
    // The first cut may be anything from empty to the whole text, so extending from zero lines and
    // having nothing to extend both occur.
    MemoryFile file{bytes.substr(0, random() % (bytes.size() + 1))};
    LineIndex index = IndexOf(file, options);
    // Grow it in a few appends, each extending the index.
    while (file.bytes.size() < bytes.size()) {
      // At least one byte and at most what is left, so the loop ends exactly at the full text. A
      // cut may fall inside a line, which the next append then finishes.
      const std::size_t more = 1 + random() % (bytes.size() - file.bytes.size());
      file.bytes = bytes.substr(0, file.bytes.size() + more);
      ASSERT_EQ(ExtendLineIndex(file.Reader(), index, options), more);
    }
    const LineIndex whole = IndexOf(MemoryFile{bytes}, options);
    ASSERT_EQ(index.line_count(), whole.line_count());
    ASSERT_EQ(index.byte_count(), bytes.size());
    ASSERT_EQ(index.checkpoints(), whole.checkpoints()) << "round " << round;
  }
}

TEST(ExtendLineIndexTest, ExtendingAChunkedIndexKeepsValidCheckpoints) {
  std::mt19937 random(29);
  for (int round = 0; round < 100; ++round) {
    std::string bytes(random() % 3000, 'x');
    for (char& b : bytes) b = "ab\n"[random() % 3];
    IndexOptions options;
    options.lines_per_checkpoint = 1 + random() % 50;
    options.bytes_per_checkpoint = 1 + random() % 100;
    options.read_size = 1 + random() % 70;
    options.chunk_size = 1 + random() % 300;
    options.threads = 1 + random() % 3;
    MemoryFile file{bytes.substr(0, random() % (bytes.size() + 1))};
    LineIndex index = IndexOf(file, options);
    file.bytes = bytes;
    ExtendLineIndex(file.Reader(), index, options);
    // Only validity is checked, not equality with a fresh pass: chunk edges and byte spacing
    // depend on where each pass started, so checkpoints may differ and still be right.
    ExpectValidCheckpoints(bytes, index);
    EXPECT_EQ(index.line_count(),
              bytes.empty()
                  ? 0
                  : static_cast<std::int64_t>(CountNewlines(bytes.data(), bytes.size())) + 1);
  }
}

// A pass in steps: each step counted up to its bound in chunks on several
// threads, the last chunk reading on until the reads end (at the bound, or
// the file's end), and the index shown as its chunks join.
TEST(ExtendLineIndexTest, StepsCountedInChunksOnSeveralThreadsKeepValidCheckpoints) {
  std::mt19937 random(31);
  for (int round = 0; round < 100; ++round) {
    std::string bytes(random() % 5000, 'x');
    for (char& b : bytes) b = "ab\n\r"[random() % 4];
    IndexOptions options;
    options.lines_per_checkpoint = 1 + random() % 50;
    options.bytes_per_checkpoint = 1 + random() % 400;
    options.read_size = 1 + random() % 70;
    options.chunk_size = 1 + random() % 300;
    options.threads = 1 + random() % 3;
    MemoryFile file{bytes};
    const ReadAtFunction whole_file = file.Reader();
    // Reads stop at the step's bound, as the load's do.
    std::uint64_t limit = 0;
    // Captures `limit` by reference, so raising it before a step is what opens more of the file to
    // the same reader.
    const ReadAtFunction read = [&](std::uint64_t offset, void* buffer, std::size_t size) {
      if (offset >= limit) return std::size_t{0};
      return whole_file(offset, buffer,
                        static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - offset)));
    };
    LineIndex index;
    // Each index shown while a step goes on is a whole index of the bytes
    // it counted, and it grows.
    std::vector<LineIndex> shown;
    const IndexGrown grown = [&](const LineIndex& so_far) { shown.push_back(so_far); };
    // Some steps reach past the file's end.
    while (index.byte_count() < bytes.size() || limit == 0) {
      limit += 1 + random() % 1500;
      const std::uint64_t before = index.byte_count();
      shown.clear();
      const std::uint64_t added = ExtendLineIndex(read, index, options, limit, grown);
      // For 2,000 bytes and limits of 1,200 and then 2,500, the steps add 1,200 and 800: the
      // second stops at the file's end.
      ASSERT_EQ(before + added, std::min<std::uint64_t>(limit, bytes.size())) << "round " << round;
      ASSERT_EQ(shown.empty(), added == 0);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const LineIndex& so_far = shown[i];
        // Strict growth means no index is shown that adds nothing. It also keeps the counted bytes
        // from being empty, so the line count below needs no case for zero.
        ASSERT_GT(so_far.byte_count(), i == 0 ? before : shown[i - 1].byte_count());
        const std::string counted = bytes.substr(0, so_far.byte_count());
        ExpectValidCheckpoints(counted, so_far);
        ASSERT_EQ(so_far.line_count(),
                  static_cast<std::int64_t>(CountNewlines(counted.data(), counted.size())) + 1);
      }
      // A step without new bytes shows no index, and calling back() on the empty list would be
      // undefined.
      if (added == 0) continue;
      ASSERT_EQ(shown.back().checkpoints(), index.checkpoints());
      ASSERT_EQ(shown.back().byte_count(), index.byte_count());
    }
    ExpectValidCheckpoints(bytes, index);
    const LineIndex whole = IndexOf(file, options);
    EXPECT_EQ(index.line_count(), whole.line_count());
    EXPECT_EQ(index.byte_count(), bytes.size());
  }
}

TEST(ExtendLineIndexTest, ReadsOnlyTheAppendedBytes) {
  MemoryFile file{std::string(100000, 'a') + "\n"};
  LineIndex index = IndexOf(file);
  file.bytes += "b\nc";
  *file.bytes_read = 0;
  EXPECT_EQ(ExtendLineIndex(file.Reader(), index), 3u);
  // The counter was reset after the first pass, so rereading even one of the earlier 100,001 bytes
  // would make this more than 3.
  EXPECT_EQ(*file.bytes_read, 3u);
  EXPECT_EQ(index.line_count(), 3);
  EXPECT_EQ(ExtendLineIndex(file.Reader(), index), 0u);
}

TEST(ExtendLineIndexTest, AnEmptyFileThatGetsItsFirstBytes) {
  MemoryFile file{""};
  LineIndex index = IndexOf(file);
  file.bytes = "\n";
  ExtendLineIndex(file.Reader(), index);
  // An empty file has no line at all, so the first bytes add one line more than their line feeds:
  // from 0 to 2 here.
  EXPECT_EQ(index.line_count(), 2);
}

TEST(ExtendLineIndexTest, AFailedReadEndsTheExtensionWithTheBytesReadSoFar) {
  MemoryFile file{"a\n"};
  LineIndex index = IndexOf(file);
  file.bytes += std::string(100, '\n');
  file.fail_at = 52;
  IndexOptions options;
  options.read_size = 10;
  // Reads of 10 from byte 2: the one covering bytes 52..61 fails.
  EXPECT_EQ(ExtendLineIndex(file.Reader(), index, options), 50u);
  EXPECT_EQ(index.line_count(), 52);
}

TEST(CheckpointHoldsTest, TellsWhetherTheLineFeedBeforeACheckpointIsStillThere) {
  const MemoryFile file{"ab\ncd\n"};
  // The checkpoint at offset 0 has no line feed before it, so it holds without one. Offset 3
  // follows the feed at byte 2, while offset 2 follows the letter b.
  EXPECT_TRUE(CheckpointHolds(file.Reader(), LineIndex(), {0, 0}));
  EXPECT_TRUE(CheckpointHolds(file.Reader(), LineIndex(), {1, 3}));
  EXPECT_FALSE(CheckpointHolds(file.Reader(), LineIndex(), {1, 2}));
  EXPECT_FALSE(CheckpointHolds(file.Reader(), LineIndex(), {9, 60}));  // past the end
}

}  // namespace
}  // namespace marvetta
