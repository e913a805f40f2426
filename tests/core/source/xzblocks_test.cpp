// xz files of many blocks, as `xz -T`, `xz --block-size` and pixz make
// them: the pass keeps checkpoints at the blocks' starts, and the text
// read on from each is the plain text; damage in a later block, read from
// a checkpoint before it, ends the text where the pass ends it; and the
// line index gives the plain file's count and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/search_test_support.h"
#include "core/source/archivecursor.h"
#include "core/source/archives.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// Lines of varied length, each numbered, joined by line feeds.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += "\n";
    text += "line " + std::to_string(i) + " " + std::string(i % 41, 'a' + i % 26);
  }
  return text;
}

// An xz file made here, with where its parts begin.
struct XzFile {
  std::string bytes;
  std::string text;
  std::vector<std::uint64_t> block_texts;  // text offsets of the blocks' starts
  std::vector<std::size_t> block_starts;   // their byte offsets
  std::vector<bool> first_blocks;          // whether each is its stream's first
  std::vector<std::size_t> index_starts;   // of each stream's index
};

// Appends a stream of `text` in blocks of `block_bytes`, and `padding`
// zero bytes after it.
void AddStream(XzFile& file, std::string_view text, std::size_t block_bytes,
               lzma_check check = LZMA_CHECK_CRC64, std::size_t padding = 0) {
  const test::XzBlocks stream = test::XzStreamInBlocks(text, block_bytes, check);
  for (std::size_t i = 0; i < stream.block_starts.size(); ++i) {
    file.block_texts.push_back(file.text.size() + i * block_bytes);
    file.block_starts.push_back(file.bytes.size() + stream.block_starts[i]);
    file.first_blocks.push_back(i == 0);
  }
  file.index_starts.push_back(file.bytes.size() + stream.index_start);
  file.bytes += stream.bytes;
  file.bytes.append(padding, '\0');
  file.text += text;
}

XzFile InBlocks(std::string_view text, std::size_t block_bytes,
                lzma_check check = LZMA_CHECK_CRC64) {
  XzFile file;
  AddStream(file, text, block_bytes, check);
  return file;
}

// A CRC-32 stream whose header and footer name check 2 instead, which
// liblzma does not know and so decodes without checking (as xz does,
// with a warning); its check is 4 bytes too.
XzFile WithUnknownCheck(std::string_view text, std::size_t block_bytes) {
  XzFile file = InBlocks(text, block_bytes, LZMA_CHECK_CRC32);
  auto* bytes = reinterpret_cast<std::uint8_t*>(file.bytes.data());
  const auto put_crc = [](std::uint8_t* at, std::uint32_t crc) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(crc >> (8 * i));
  };
  bytes[7] = 2;  // the header's stream flags, then their CRC-32
  put_crc(bytes + 8, lzma_crc32(bytes + 6, 2, 0));
  std::uint8_t* footer = bytes + file.bytes.size() - LZMA_STREAM_HEADER_SIZE;
  footer[9] = 2;  // the footer's CRC-32, of its backward size and flags
  put_crc(footer, lzma_crc32(footer + 4, 6, 0));
  return file;
}

struct WholeCase {
  const char* name;
  XzFile file;
};

std::vector<WholeCase> WholeCases() {
  const std::string text = Lines(2500) + "\n";
  std::vector<WholeCase> cases = {
      {"blocks of a few KiB, lines across their edges", InBlocks(text, 3000)},
      {"a last line without a line break", InBlocks(Lines(2500), 4096, LZMA_CHECK_CRC32)},
      {"blocks without a check", InBlocks(text, 2500, LZMA_CHECK_NONE)},
      {"blocks checked with SHA-256", InBlocks(text, 5000, LZMA_CHECK_SHA256)},
      {"a check liblzma does not know", WithUnknownCheck(text, 3000)},
  };
  XzFile streams;
  AddStream(streams, std::string_view(text).substr(0, 20000), 3000, LZMA_CHECK_CRC64, 4);
  AddStream(streams, "", 3000, LZMA_CHECK_CRC32, 0);
  AddStream(streams, std::string_view(text).substr(20000, 15000), 2000, LZMA_CHECK_CRC32, 8);
  AddStream(streams, std::string_view(text).substr(35000), 3333, LZMA_CHECK_NONE, 4);
  cases.push_back({"several streams, one empty, stream padding between them and after", streams});
  XzFile one_block;
  one_block.bytes = test::XzStream(std::string_view(text).substr(0, 30000));
  one_block.text = text.substr(0, 30000);
  AddStream(one_block, std::string_view(text).substr(30000), 3000);
  cases.push_back({"a stream of one block with no sizes in its header, then blocks", one_block});
  return cases;
}

ArchiveScanOptions SmallSteps(std::size_t read_size = 1000) {
  ArchiveScanOptions options;
  options.spacing = 4096;  // checkpoints at blocks' starts 256 bytes apart at least
  options.read_size = read_size;
  options.piece_size = 4096;
  return options;
}

// The text from checkpoint `from` on, and how it ends there.
std::pair<std::string, ArchiveEnd> TextFrom(const std::string& bytes,
                                            const ArchiveCheckpoint& from) {
  const ReadAtFunction reads = test::ReadsOfBytes(bytes);
  ArchiveCursor cursor(reads, Compression::kXz, true, from, UINT64_MAX, 777, false);
  std::string text;
  char buffer[1500];
  for (;;) {
    const ArchiveCursor::Made made = cursor.Next(buffer, sizeof buffer);
    text.append(buffer, made.bytes);
    if (made.event == ArchiveCursor::Event::kEnd) return {text, cursor.end()};
  }
}

TEST(XzBlocks, APassTakesUpAtEveryBlocksStartAndTheTextFromEachIsThePlainText) {
  for (const WholeCase& c : WholeCases()) {
    ASSERT_EQ(test::LibraryText(c.file.bytes, Compression::kXz), c.file.text) << c.name;
    for (std::size_t read_size : {std::size_t{7}, std::size_t{1000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(read_size));
      std::shared_ptr<const ArchiveIndex> index;
      const std::string text =
          test::PassText(c.file.bytes, Compression::kXz, SmallSteps(read_size), index);
      EXPECT_TRUE(text == c.file.text);
      EXPECT_EQ(index->end(), ArchiveEnd::kWhole);
      const std::vector<ArchiveCheckpoint>& checkpoints = index->checkpoints();
      const auto at_text = [&](std::uint64_t output) {
        return std::find_if(checkpoints.begin(), checkpoints.end(),
                            [&](const auto& checkpoint) { return checkpoint.output == output; });
      };
      for (std::size_t i = 0; i < c.file.block_texts.size(); ++i) {
        const auto checkpoint = at_text(c.file.block_texts[i]);
        ASSERT_NE(checkpoint, checkpoints.end()) << "block " << i;
        // A stream's first block is read from the stream's start, or from
        // the end of the stream before it.
        if (c.file.first_blocks[i]) continue;
        EXPECT_TRUE(checkpoint->inside) << "block " << i;
        EXPECT_EQ(checkpoint->input, c.file.block_starts[i]);
        EXPECT_EQ(checkpoint->bits, 0);
      }
      EXPECT_GT(std::count_if(checkpoints.begin(), checkpoints.end(),
                              [](const auto& checkpoint) { return checkpoint.inside; }),
                c.file.block_texts.size() / 2);
      for (const ArchiveCheckpoint& checkpoint : checkpoints) {
        const auto [from, end] = TextFrom(c.file.bytes, checkpoint);
        EXPECT_TRUE(from == std::string_view(c.file.text).substr(checkpoint.output))
            << "from " << checkpoint.input;
        EXPECT_EQ(end, ArchiveEnd::kWhole) << "from " << checkpoint.input;
      }
    }
  }
}

// An xz file of three streams of blocks, damaged in its second.
XzFile ThreeStreams() {
  const std::string text = Lines(3000) + "\n";
  XzFile file;
  AddStream(file, std::string_view(text).substr(0, 30000), 3000, LZMA_CHECK_CRC64, 4);
  AddStream(file, std::string_view(text).substr(30000, 30000), 3000, LZMA_CHECK_CRC32);
  AddStream(file, std::string_view(text).substr(60000, 30000), 3000);
  return file;
}

// The second stream's index, listing its block `block` with a text one
// byte longer (its CRC-32 right): only its blocks can tell it is wrong.
std::string IndexListingALongerBlock(const XzFile& file, std::size_t block) {
  const std::size_t start = file.index_starts[1];
  lzma_index* listed = nullptr;
  std::uint64_t memlimit = UINT64_MAX;
  std::size_t at = start;  // to the index's end
  if (lzma_index_buffer_decode(&listed, &memlimit, nullptr,
                               reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &at,
                               file.bytes.size()) != LZMA_OK)
    throw std::runtime_error("lzma_index_buffer_decode");
  lzma_index* lying = lzma_index_init(nullptr);
  lzma_index_iter iter;
  lzma_index_iter_init(&iter, listed);
  for (std::size_t i = 0; !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK); ++i)
    if (lzma_index_append(lying, nullptr, iter.block.unpadded_size,
                          iter.block.uncompressed_size + (i == block ? 1 : 0)) != LZMA_OK)
      throw std::runtime_error("lzma_index_append");
  std::string bytes = file.bytes;
  std::size_t out = start;
  const lzma_ret result =
      lzma_index_buffer_encode(lying, reinterpret_cast<std::uint8_t*>(bytes.data()), &out, at);
  lzma_index_end(listed, nullptr);
  lzma_index_end(lying, nullptr);
  if (result != LZMA_OK || out != at) throw std::runtime_error("lzma_index_buffer_encode");
  return bytes;
}

struct DamageCase {
  const char* name;
  std::string bytes;
  ArchiveEnd end;
  std::size_t place;  // where the damage is: checkpoints before it are read from
};

std::vector<DamageCase> DamageCases(const XzFile& file) {
  const auto flipped = [&](std::size_t at, char bits) {
    std::string bytes = file.bytes;
    bytes[at] ^= bits;
    return bytes;
  };
  const auto cut = [&](std::size_t at) { return file.bytes.substr(0, at); };
  // The second stream's fifth block, and its footer.
  const std::size_t block = file.block_starts[14], next = file.block_starts[15];
  const std::size_t footer = file.block_starts[20] - 2 * LZMA_STREAM_HEADER_SIZE;
  // The first stream is followed by four zero bytes: three are left.
  const std::size_t padding = file.block_starts[10] - LZMA_STREAM_HEADER_SIZE - 4;
  std::string short_padding = file.bytes;
  short_padding.erase(padding, 1);
  return {
      {"a flipped byte in a block's data", flipped(block + 40, 0x20), ArchiveEnd::kDamaged, block},
      {"a wrong check", flipped(next - 1, 0x01), ArchiveEnd::kDamaged, block},
      {"a flipped byte in a block's header", flipped(block + 2, 0x04), ArchiveEnd::kDamaged, block},
      {"a flipped byte in the index", flipped(file.index_starts[1] + 2, 0x01), ArchiveEnd::kDamaged,
       file.index_starts[1]},
      {"a flipped byte in the footer's flags", flipped(footer + 9, 0x04), ArchiveEnd::kDamaged,
       footer},
      {"an index listing a block longer than it is", IndexListingALongerBlock(file, 4),
       ArchiveEnd::kDamaged, block},
      {"stream padding not in fours", short_padding, ArchiveEnd::kDamaged, padding},
      {"cut inside a block", cut(block + 100), ArchiveEnd::kCut, block},
      {"cut inside a block's header", cut(block + 5), ArchiveEnd::kCut, block},
      {"cut inside the index", cut(file.index_starts[1] + 3), ArchiveEnd::kCut,
       file.index_starts[1]},
      {"cut inside the footer", cut(footer + 6), ArchiveEnd::kCut, footer},
      {"cut inside the next stream's header", cut(footer + 12 + 5), ArchiveEnd::kCut, footer},
  };
}

TEST(XzBlocks, DamageInALaterBlockEndsTheTextFromACheckpointBeforeItWhereThePassEndsIt) {
  const XzFile file = ThreeStreams();
  ASSERT_EQ(file.block_starts.size(), 30u);
  for (const DamageCase& damage : DamageCases(file)) {
    SCOPED_TRACE(damage.name);
    const std::string library = test::LibraryText(damage.bytes, Compression::kXz);
    // All damage is after the first stream; damaged data may decode to
    // other text before a check finds it.
    const std::size_t first_stream = file.block_texts[10];
    ASSERT_GE(library.size(), first_stream);
    ASSERT_TRUE(std::string_view(library).substr(0, first_stream) ==
                std::string_view(file.text).substr(0, first_stream));
    std::shared_ptr<const ArchiveIndex> index;
    const std::string text = test::PassText(damage.bytes, Compression::kXz, SmallSteps(), index);
    EXPECT_EQ(text.size(), library.size());
    EXPECT_TRUE(text == library);
    EXPECT_EQ(index->end(), damage.end);
    int read_from = 0;
    for (const ArchiveCheckpoint& checkpoint : index->checkpoints()) {
      if (checkpoint.input > damage.place) continue;
      const auto [from, end] = TextFrom(damage.bytes, checkpoint);
      EXPECT_TRUE(from == std::string_view(library).substr(checkpoint.output))
          << "from " << checkpoint.input;
      EXPECT_EQ(end, damage.end) << "from " << checkpoint.input;
      read_from += checkpoint.inside;
    }
    EXPECT_GT(read_from, 5);
  }
}

// A stream's index is checked against the blocks decoded since the place
// a reader took up: a block it lists wrong is found from before that
// block, and cannot be from after it.
TEST(XzBlocks, AReaderTakenUpInAStreamChecksItsIndexAgainstTheBlocksItDecoded) {
  const XzFile file = ThreeStreams();
  const std::string bytes = IndexListingALongerBlock(file, 4);
  std::shared_ptr<const ArchiveIndex> index;
  test::PassText(file.bytes, Compression::kXz, SmallSteps(),
                 index);  // the checkpoints of the file as it was made
  int after = 0;
  for (const ArchiveCheckpoint& checkpoint : index->checkpoints()) {
    if (checkpoint.input < file.block_starts[10] || checkpoint.input > file.index_starts[1])
      continue;
    const bool before_it = checkpoint.input <= file.block_starts[14];
    after += !before_it;
    EXPECT_EQ(TextFrom(bytes, checkpoint).second,
              before_it ? ArchiveEnd::kDamaged : ArchiveEnd::kWhole)
        << "from " << checkpoint.input;
  }
  EXPECT_GT(after, 2);
}

TEST(XzBlocks, TheLineIndexOfAFileOfManyBlocksGivesThePlainFilesCountAndRows) {
  const XzFile file = ThreeStreams();
  ScratchFile plain(file.text);
  ScratchFile packed(file.bytes);
  platform::ReadOnlyFile plain_file = OpenLogFile(plain.path());
  platform::ReadOnlyFile packed_file = OpenLogFile(packed.path());
  IndexOptions options;
  options.archive_spacing = 4096;
  const LineIndex expected = BuildLineIndex(plain_file, options);
  const LineIndex index = BuildLineIndex(packed_file, options);
  ASSERT_TRUE(index.archive());
  EXPECT_GT(
      std::count_if(index.archive()->checkpoints().begin(), index.archive()->checkpoints().end(),
                    [](const auto& checkpoint) { return checkpoint.inside; }),
      20);
  const std::int64_t lines = expected.line_count();
  ASSERT_EQ(index.line_count(), lines);
  EXPECT_EQ(index.byte_count(), expected.byte_count());
  EXPECT_EQ(DamageText(index, packed_file.Size()), std::nullopt);
  for (std::int64_t first = 0; first < lines; first += 97)
    EXPECT_EQ(ReadRows(packed.path(), index, first, first + 5),
              ReadRows(plain.path(), expected, first, first + 5))
        << "rows from " << first;
  EXPECT_EQ(ReadRows(packed.path(), index, 0, lines), ReadRows(plain.path(), expected, 0, lines));
}

}  // namespace
}  // namespace marvetta
