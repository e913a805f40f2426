// bzip2 files read from checkpoints at block starts: the pass takes them
// inside streams at every bit phase, the text read from each is the
// text, damage after one is met where the pass met it, and neither the
// stops the decoder makes where a magic may begin (every read's end) nor
// a magic planted inside a block's data make one where no block begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/search_test_support.h"
#include "core/source/archiveindex.h"
#include "core/source/archivereads.h"
#include "core/source/archives.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// Lines of varied length, each with its number: a few MB make tens of
// 100 kB blocks.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "row " + std::to_string(i) + " " + std::string(i % 53, 'a' + i % 26) + "\n";
  return text;
}

// Bytes that do not compress, as printable lines.
std::string Noise(std::size_t size, unsigned seed) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    text.push_back(i % 80 == 79 ? '\n' : static_cast<char>('!' + (seed >> 16) % 90));
  }
  return text;
}

struct Bzip2Case {
  const char* name;
  std::string text;
  std::string archive;
};

std::vector<Bzip2Case> Cases() {
  const std::string lines = Lines(60000);
  const std::string noise = Noise(1500000, 7);
  // bzip2's first run-length stage makes a block of 100 kB hold some 20 MB of one byte.
  const std::string run =
      lines.substr(0, 300000) + std::string(30 << 20, 'x') + "\n" + lines.substr(0, 300000);
  const std::string no_break = lines + "the last line, with no break";
  std::vector<Bzip2Case> cases = {
      {"lines in one stream of many blocks", lines, ""},
      {"lines in several streams, cut inside lines", lines, ""},
      {"a last line without a break", no_break, ""},
      {"text that does not compress", noise, ""},
      {"a long run of one byte", run, ""},
      {"an empty stream between two", lines, ""},
  };
  cases[0].archive = test::Compress(Compression::kBzip2, lines);
  cases[1].archive = test::Compress(Compression::kBzip2, lines, 777777);
  cases[2].archive = test::Compress(Compression::kBzip2, no_break);
  cases[3].archive = test::Compress(Compression::kBzip2, noise);
  cases[4].archive = test::Compress(Compression::kBzip2, run);
  cases[5].archive = test::Compress(Compression::kBzip2, lines.substr(0, 1000000)) +
                     test::Compress(Compression::kBzip2, "") +
                     test::Compress(Compression::kBzip2, lines.substr(1000000));
  return cases;
}

// One pass over `archive` with checkpoints close together: its text and index.
std::string Pass(const std::string& archive, std::shared_ptr<const ArchiveIndex>& index,
                 std::size_t read_size = 1 << 20, std::size_t piece_size = 1 << 20) {
  ArchiveScanOptions options;
  options.spacing = 64 << 10;  // one that keeps no text every 4 KiB: every block
  options.read_size = read_size;
  options.piece_size = piece_size;
  ArchiveScan scan(test::ReadsOfBytes(archive), Compression::kBzip2, nullptr, 0, UINT64_MAX,
                   options);
  std::string text;
  std::vector<char> buffer(1 << 16);
  for (std::size_t n; (n = scan.ReadText(text.size(), buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), n);
  index = scan.Finish();
  return text;
}

// The text `reads` give from `from` on, to its end.
std::string ReadFrom(const ReadAtFunction& reads, std::uint64_t from, std::size_t piece = 1 << 16) {
  std::string text;
  std::vector<char> buffer(piece);
  for (std::size_t n; (n = reads(from + text.size(), buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), n);
  return text;
}

std::vector<ArchiveCheckpoint> Inside(const ArchiveIndex& index) {
  std::vector<ArchiveCheckpoint> inside;
  for (const ArchiveCheckpoint& c : index.checkpoints())
    if (c.inside) inside.push_back(c);
  return inside;
}

TEST(Bzip2Blocks, ThePassTakesCheckpointsAtBlockStartsAtEveryBitPhase) {
  std::set<int> phases;
  for (const Bzip2Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const ArchiveIndex> index;
    const std::string text = Pass(c.archive, index);
    ASSERT_EQ(text.size(), c.text.size());
    EXPECT_TRUE(text == c.text);
    EXPECT_EQ(index->end(), ArchiveEnd::kWhole);
    const std::vector<ArchiveCheckpoint> inside = Inside(*index);
    // Every block but each stream's first begins a checkpoint at this spacing.
    // Every block but each stream's first begins one at this spacing: each
    // case has ten blocks or so.
    EXPECT_GE(inside.size(), 8u);
    for (const ArchiveCheckpoint& checkpoint : inside) {
      phases.insert(checkpoint.bits);
      EXPECT_EQ(checkpoint.window_size, 5u);  // the block size and the combined CRC, no text
    }
  }
  EXPECT_EQ(phases.size(), 8u);
}

TEST(Bzip2Blocks, TextReadFromEveryCheckpointIsTheText) {
  for (const Bzip2Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<const ArchiveIndex> index;
    Pass(c.archive, index);
    for (const ArchiveCheckpoint& checkpoint : Inside(*index)) {
      SCOPED_TRACE("from " + std::to_string(checkpoint.output));
      // A fresh reader, so that the read starts at this checkpoint.
      const ReadAtFunction reads = ArchiveTextReads(test::ReadsOfBytes(c.archive), index);
      char buffer[3000];
      const std::size_t want =
          std::min<std::size_t>(sizeof buffer, c.text.size() - checkpoint.output);
      std::size_t got = 0;
      for (std::size_t n;
           got < want && (n = reads(checkpoint.output + got, buffer + got, want - got)) > 0;)
        got += n;
      ASSERT_EQ(got, want);
      ASSERT_EQ(std::string_view(buffer, got),
                std::string_view(c.text).substr(checkpoint.output, want));
    }
    // From the last checkpoint inside a stream to the end, across what follows.
    const std::vector<ArchiveCheckpoint> inside = Inside(*index);
    ASSERT_FALSE(inside.empty());
    const ReadAtFunction reads = ArchiveTextReads(test::ReadsOfBytes(c.archive), index);
    for (const ArchiveCheckpoint* checkpoint : {&inside.front(), &inside.back()}) {
      const std::string rest = ReadFrom(reads, checkpoint->output);
      EXPECT_EQ(rest.size(), c.text.size() - checkpoint->output);
      EXPECT_TRUE(rest == c.text.substr(checkpoint->output));
    }
  }
}

// The place of the stored CRC of the block a checkpoint begins, in bits.
std::uint64_t BlockCrcBit(const ArchiveCheckpoint& checkpoint) {
  return checkpoint.input * 8 - checkpoint.bits + 48;
}

void FlipBit(std::string& archive, std::uint64_t bit) {
  archive[bit / 8] = static_cast<char>(archive[bit / 8] ^ (0x80 >> bit % 8));
}

struct Damaged {
  std::string name;
  std::string archive;
};

TEST(Bzip2Blocks, DamageAfterACheckpointIsMetWhereThePassMetIt) {
  const Bzip2Case c = Cases()[1];  // several streams of several blocks
  std::shared_ptr<const ArchiveIndex> whole;
  Pass(c.archive, whole);
  const std::vector<ArchiveCheckpoint> inside = Inside(*whole);
  ASSERT_GT(inside.size(), 10u);
  const ArchiveCheckpoint& late = inside[inside.size() * 3 / 4];
  std::vector<Damaged> cases;
  auto add = [&](std::string name, auto damage) {
    std::string archive = c.archive;
    damage(archive);
    cases.push_back({std::move(name), std::move(archive)});
  };
  add("a flipped bit in a late block's data",
      [&](std::string& a) { FlipBit(a, BlockCrcBit(late) + 32 + 4000); });
  add("a wrong stored CRC of a late block",
      [&](std::string& a) { FlipBit(a, BlockCrcBit(late) + 5); });
  add("a wrong combined CRC of the last stream",
      [](std::string& a) { a[a.size() - 3] = static_cast<char>(a[a.size() - 3] ^ 0x01); });
  add("a cut inside a late block", [&](std::string& a) { a.resize(late.input + 5000); });
  add("a cut inside the end marker", [](std::string& a) { a.resize(a.size() - 4); });
  add("garbage after the last stream", [](std::string& a) { a += "not bzip2 at all"; });
  add("a block magic planted in a late block's data", [&](std::string& a) {
    const std::uint64_t at = BlockCrcBit(late) + 32 + 3001;
    for (int i = 0; i < 48; ++i)
      if (((0x314159265359ull >> (47 - i) & 1) != 0) !=
          ((static_cast<unsigned char>(a[(at + i) / 8]) >> (7 - (at + i) % 8) & 1) != 0))
        FlipBit(a, at + i);
  });
  for (const Damaged& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    const std::string library = test::LibraryText(damaged.archive, Compression::kBzip2);
    for (std::size_t read_size : {std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE("reads of " + std::to_string(read_size));
      std::shared_ptr<const ArchiveIndex> index;
      const std::string text = Pass(damaged.archive, index, read_size);
      ASSERT_EQ(text.size(), library.size());
      EXPECT_TRUE(text == library);
      EXPECT_NE(index->end(), ArchiveEnd::kWhole);
      EXPECT_TRUE(c.text.starts_with(text));
      // Damage (a planted magic too) makes no checkpoint where no block begins.
      const std::vector<ArchiveCheckpoint> before = Inside(*index);
      for (const ArchiveCheckpoint& checkpoint : before)
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                                [&](const ArchiveCheckpoint& w) {
                                  return w.input == checkpoint.input && w.bits == checkpoint.bits &&
                                         w.output == checkpoint.output;
                                }))
            << "a checkpoint at " << checkpoint.input;
      // From every checkpoint a few blocks before the damage and after it.
      ASSERT_GT(before.size(), 4u);
      for (std::size_t i = before.size() - 4; i < before.size(); ++i) {
        const ReadAtFunction reads = ArchiveTextReads(test::ReadsOfBytes(damaged.archive), index);
        const std::string rest = ReadFrom(reads, before[i].output, 5000);
        EXPECT_EQ(rest.size(), text.size() - before[i].output);
        EXPECT_TRUE(rest == std::string_view(text).substr(before[i].output));
      }
    }
  }
}

// libbz2 drops the text of the call in which it finds a block's data bad
// while making its text (the archive fuzz target found the pass and a
// reader from the file's start ending at different places).
TEST(Bzip2Blocks, TextCutShortByBadDataIsTheSameHoweverTheRoomComes) {
  const Bzip2Case c = Cases()[0];
  std::shared_ptr<const ArchiveIndex> whole;
  Pass(c.archive, whole);
  const std::vector<ArchiveCheckpoint> whole_inside = Inside(*whole);
  const ArchiveCheckpoint late = whole_inside[whole_inside.size() - 2];
  // Its data, short of the last bytes (the next block's magic may begin in them).
  const std::uint64_t block_bits = (whole_inside.back().input - late.input) * 8 - 700;
  std::size_t short_of_the_block = 0;
  for (std::uint64_t step = 0; step < 24; ++step) {
    SCOPED_TRACE("a bit flipped " + std::to_string(step));
    std::string archive = c.archive;
    FlipBit(archive, BlockCrcBit(late) + 600 + step * block_bits / 24);
    std::shared_ptr<const ArchiveIndex> index;
    const std::string text = Pass(archive, index, 1000, 4096);
    if (index->end() == ArchiveEnd::kWhole) {  // in a Huffman table no group uses
      EXPECT_TRUE(text == c.text);
      continue;
    }
    short_of_the_block += text.size() < late.output + 99000;
    std::shared_ptr<const ArchiveIndex> other;
    EXPECT_TRUE(Pass(archive, other, 1 << 20, 1 << 20) == text);
    // From the file's start, and from the last block's start before the damage.
    for (const std::uint64_t from : {std::uint64_t{0}, Inside(*index).back().output}) {
      const std::string read =
          ReadFrom(ArchiveTextReads(test::ReadsOfBytes(archive), index), from, 3000);
      EXPECT_EQ(read.size(), text.size() - from);
      EXPECT_TRUE(read == std::string_view(text).substr(from));
    }
  }
  // Some flips are found while the block's text is made, not at its CRC.
  EXPECT_GT(short_of_the_block, 0u);
}

// bzip2's block CRC, as libbz2 computes it (CRC-32, the high bit first).
std::uint32_t BlockCrc(std::string_view text, std::uint32_t crc = 0xFFFFFFFF) {
  for (const char c : text) {
    crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// A stream whose first block holds a block magic in its own header, 22
// bits into its CRC: the CRC's last 10 bits, the randomised bit (0), the
// 24 bits of the place of the text among its sorted rotations (706866),
// and the first 13 bits of the map of the byte ranges the block uses make
// 0x314159265359. The block is 899981 bytes (a level-9 block, full) with
// no run of four: '@' first, then 706866 bytes below it, so that exactly
// those rotations sort before the text's own, then bytes above it; they
// use the ranges 0x00, 0x30, 0x40, 0x60, 0x80, 0x90 and 0xC0 of the first
// 13 and no other; its last three bytes make the CRC end as the magic needs.
// Blocks of plain lines follow.
std::string TextWithAMagicInItsFirstBlock() {
  constexpr std::size_t kBlock = 899981, kBelow = 706866;
  const std::string below = "\n0123456789";
  const std::string above = "ABCDEFGHIJKLMNO`abcdefghijklmno\x80\x85\x8A\x91\x97\x9C\xC1\xC7\xCD";
  std::string text = "@";
  unsigned seed = 1;
  auto add = [&](const std::string& from) {
    seed = seed * 1103515245 + 12345;
    char c = from[(seed >> 16) % from.size()];
    if (text.size() >= 3 && text[text.size() - 1] == c && text[text.size() - 2] == c &&
        text[text.size() - 3] == c)
      c = from[(from.find(c) + 1) % from.size()];
    text.push_back(c);
  };
  while (text.size() < 1 + kBelow) add(below);
  while (text.size() < kBlock - 3) add(above);
  const std::uint32_t before = BlockCrc(text);
  for (const char a : above)
    for (const char b : above)
      for (const char c : above) {
        const std::string last{a, b, c};
        if ((~BlockCrc(last, before) & 0x3FF) == 0x314159265359 >> 38)
          return text + last + Lines(40000);
      }
  return {};
}

TEST(Bzip2Blocks, AMagicInsideABlockIsNoBlockStart) {
  const std::string text = TextWithAMagicInItsFirstBlock();
  ASSERT_FALSE(text.empty());
  const std::string archive = test::Bzip2Stream(text, 9);
  // The fixture holds: the magic begins at bit 102 (the header's 32, the
  // block's magic 48, 22 of its CRC), inside the first block.
  std::uint64_t planted = 0;
  for (int i = 0; i < 48; ++i)
    planted = planted << 1 |
              (static_cast<unsigned char>(archive[(102 + i) / 8]) >> (7 - (102 + i) % 8) & 1);
  ASSERT_EQ(planted, 0x314159265359u);
  for (std::size_t read_size : {std::size_t{13}, std::size_t{1} << 20}) {
    std::shared_ptr<const ArchiveIndex> index;
    const std::string pass = Pass(archive, index, read_size);
    ASSERT_EQ(pass.size(), text.size());
    EXPECT_TRUE(pass == text);
    const std::vector<ArchiveCheckpoint> inside = Inside(*index);
    ASSERT_FALSE(inside.empty());
    // The first is where the second block begins, after the first's text.
    EXPECT_EQ(inside.front().output, 899981u);
    const std::string rest =
        ReadFrom(ArchiveTextReads(test::ReadsOfBytes(archive), index), inside.front().output);
    EXPECT_TRUE(rest == text.substr(inside.front().output));
  }
}

TEST(Bzip2Blocks, ReadsCutAnywhereGiveTheSameCheckpoints) {
  // Every read's end is a stop where a magic may begin; only a block
  // ending there loses its checkpoint.
  const Bzip2Case c = Cases()[0];
  std::shared_ptr<const ArchiveIndex> whole, small;
  Pass(c.archive, whole);
  const std::string text = Pass(c.archive, small, 7);
  ASSERT_TRUE(text == c.text);
  std::set<std::pair<std::uint64_t, std::uint64_t>> places;
  for (const ArchiveCheckpoint& checkpoint : Inside(*whole))
    places.insert({checkpoint.input, checkpoint.output});
  std::size_t same = 0;
  for (const ArchiveCheckpoint& checkpoint : Inside(*small)) {
    EXPECT_TRUE(places.contains({checkpoint.input, checkpoint.output})) << checkpoint.output;
    same += places.contains({checkpoint.input, checkpoint.output});
  }
  EXPECT_GE(same, places.size() / 2);
  const std::string read = ReadFrom(ArchiveTextReads(test::ReadsOfBytes(c.archive), small),
                                    Inside(*small).back().output);
  EXPECT_TRUE(read == c.text.substr(Inside(*small).back().output));
}

TEST(Bzip2Blocks, TheLineIndexGivesThePlainFilesCountAndRows) {
  const Bzip2Case c = Cases()[1];
  ScratchFile plain(c.text);
  ScratchFile packed(c.archive);
  platform::ReadOnlyFile plain_file = OpenLogFile(plain.path());
  platform::ReadOnlyFile file = OpenLogFile(packed.path());
  const LineIndex expected = BuildLineIndex(plain_file);
  IndexOptions options;
  options.archive_spacing = 64 << 10;
  const LineIndex index = BuildLineIndex(file, options);
  ASSERT_TRUE(index.archive());
  EXPECT_FALSE(Inside(*index.archive()).empty());
  ASSERT_EQ(index.line_count(), expected.line_count());
  const std::int64_t lines = index.line_count();
  for (std::int64_t first : {std::int64_t{0}, lines / 3, lines / 2 + 7, lines - 60})
    EXPECT_EQ(ReadRows(packed.path(), index, first, first + 59),
              ReadRows(plain.path(), expected, first, first + 59));
}

}  // namespace
}  // namespace marvetta
