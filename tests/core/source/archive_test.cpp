// Compressed logs read as the plain file they were made from: the same
// count, rows, line details, search results and steps, for every format,
// in one member or many, with checkpoints a few KiB apart so that lines
// cross both checkpoint and member edges; and damaged archives, whose rows
// stop at the damage and say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include "core/browse/linedetails.h"
#include "core/browse/lineindex.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/fastsearch.h"
#include "core/search/findnext.h"
#include "core/search/search.h"
#include "core/search/search_test_support.h"
#include "core/source/archivereads.h"
#include "core/source/archives.h"
#include "core/source/logbytes.h"

namespace marvetta {
namespace {

using testing_support::ScratchFile;

// Lines of varied length with a number in each, joined by `newline`.
std::string Lines(int count, const std::string& newline, std::size_t extra = 0) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += newline;
    text += "line " + std::to_string(i) + " " + std::string(i % 37 + extra, 'a' + i % 26);
    if (i % 11 == 0) text += " ERROR at 7";
  }
  return text;
}

std::string Utf16LeWithMark(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct LogCase {
  const char* name;
  std::string text;
};

std::vector<LogCase> LogCases() {
  return {
      {"an empty log", ""},
      {"lines with a final line feed", Lines(3000, "\n") + "\n"},
      {"a last line without a line feed", Lines(3000, "\n")},
      {"lines ending in CR LF", Lines(3000, "\r\n") + "\r\n"},
      {"UTF-16 with a mark", Utf16LeWithMark(Lines(1500, "\r\n"))},
      {"lines longer than the checkpoints' spacing", Lines(60, "\n", 9000)},
  };
}

constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                    Compression::kBzip2};

IndexOptions CloseCheckpoints() {
  IndexOptions options;
  options.archive_spacing = 4096;
  return options;
}

std::vector<std::u16string> Rows(const std::string& path, const LineIndex& index,
                                 std::int64_t first, std::int64_t last) {
  return ReadRows(path, index, first, last);
}

Encoding SearchEncoding(const LineIndex& index) {
  return index.encoding() == LineEncoding::kUtf16LE ? Encoding::Utf16LE : Encoding::Default;
}

struct Found {
  std::vector<std::u16string> lines;
  std::vector<std::int64_t> file_lines;
  bool operator==(const Found&) const = default;
};
Found Search(const std::string& path, Encoding encoding) {
  const SearchOutcome outcome = SearchLines(path, u"error AT 7", false, encoding);
  Found found;
  for (std::size_t i = 0; i < outcome.lines.size(); ++i) {
    found.lines.push_back(outcome.lines.line_utf16(i));
    found.file_lines.push_back(outcome.lines.file_line(i));
  }
  return found;
}

TEST(CompressedLog, GivesThePlainFilesCountRowsAndSearchResults) {
  for (const LogCase& log : LogCases()) {
    ScratchFile plain(log.text);
    platform::ReadOnlyFile plain_file = OpenLogFile(plain.path());
    const LineIndex expected = BuildLineIndex(plain_file, CloseCheckpoints());
    const std::int64_t lines = expected.line_count();
    const std::int64_t middle = lines / 2;
    const Found expected_found = Search(plain.path(), SearchEncoding(expected));
    for (Compression format : kFormats) {
      for (std::size_t members : {std::size_t{0}, std::size_t{10007}}) {
        SCOPED_TRACE(std::string(log.name) + " in " + std::string(CompressionName(format)) +
                     (members ? ", many members" : ", one member"));
        ScratchFile packed(test::Compress(format, log.text, members));
        platform::ReadOnlyFile file = OpenLogFile(packed.path());
        EXPECT_EQ(CompressionOfFile(ReadsOf(file)), format);
        EXPECT_EQ(EncodingOfFile(ReadsOf(file)), expected.encoding());
        const LineIndex index = BuildLineIndex(file, CloseCheckpoints());
        ASSERT_EQ(index.line_count(), lines);
        EXPECT_EQ(index.byte_count(), expected.byte_count());
        EXPECT_EQ(index.encoding(), expected.encoding());
        EXPECT_EQ(index.compression(), format);
        EXPECT_EQ(index.file_bytes(), file.Size());
        EXPECT_EQ(DamageText(index, file.Size()), std::nullopt);
        EXPECT_EQ(PathLabel("app.log.2", index.compression()),
                  "app.log.2 (" + std::string(CompressionName(format)) + ")");

        EXPECT_EQ(Rows(packed.path(), index, 0, 4), Rows(plain.path(), expected, 0, 4));
        EXPECT_EQ(Rows(packed.path(), index, middle - 2, middle + 2),
                  Rows(plain.path(), expected, middle - 2, middle + 2));
        EXPECT_EQ(Rows(packed.path(), index, lines - 3, lines + 1),
                  Rows(plain.path(), expected, lines - 3, lines + 1));
        EXPECT_EQ(Rows(packed.path(), index, 0, lines), Rows(plain.path(), expected, 0, lines));
        if (lines > 0) {
          const auto details = ReadLineDetails(packed.path(), index, middle);
          const auto expected_details = ReadLineDetails(plain.path(), expected, middle);
          ASSERT_TRUE(details && expected_details);
          EXPECT_EQ(details->text, expected_details->text);
          EXPECT_EQ(details->offset, expected_details->offset);
          EXPECT_EQ(details->characters, expected_details->characters);
        }

        EXPECT_EQ(Search(packed.path(), SearchEncoding(expected)), expected_found);
        if (!expected_found.lines.empty()) {
          const LinePlace from{0, expected.checkpoints().front().offset};
          for (StepDirection direction : {StepDirection::kForward, StepDirection::kBackward})
            EXPECT_EQ(FindNextLine(packed.path(), u"error at 7", false, SearchEncoding(expected),
                                   from, direction),
                      FindNextLine(plain.path(), u"error at 7", false, SearchEncoding(expected),
                                   from, direction));
        }
      }
    }
  }
}

TEST(CompressedLog, KeepsItsCheckpointsSmallBesideItsText) {
  const std::string text = Lines(40000, "\n") + "\n";
  ScratchFile packed(test::Compress(Compression::kGzip, text));
  platform::ReadOnlyFile file = OpenLogFile(packed.path());
  IndexOptions options;
  options.archive_spacing = 256u << 10;
  const LineIndex index = BuildLineIndex(file, options);
  ASSERT_TRUE(index.archive());
  const std::size_t checkpoints = index.archive()->checkpoints().size();
  EXPECT_GT(checkpoints, 4u);
  // At the pass's own spacing, under 1% of the text.
  EXPECT_LT(index.archive()->MemoryBytes() / checkpoints, ArchiveScanOptions{}.spacing / 100);
}

// The end of the text is kept, back to the last checkpoint and at least
// the spacing, as far as the tail's room goes, and read from there with no
// decompression: the end of a member with no checkpoint inside it (a zstd
// frame, an xz stream of one block), and the end of any log.
TEST(CompressedLog, TheEndOfTheTextIsKeptAndReadWithoutDecompressing) {
  const std::string text = Lines(130000, "\n") + "\n";
  for (const Compression format : kFormats) {
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::string(CompressionName(format)) + (cut ? ", cut" : ""));
      std::string archive = test::Compress(format, text);
      if (cut) archive.resize(archive.size() * 3 / 4);
      const std::string made = test::LibraryText(archive, format);
      int file_reads = 0;
      const ReadAtFunction read = [&, bytes = test::ReadsOfBytes(archive)](
                                      std::uint64_t offset, void* buffer, std::size_t size) {
        ++file_reads;
        return bytes(offset, buffer, size);
      };
      ArchiveScanOptions options;
      options.spacing = 32u << 10;
      options.piece_size = 4096;
      options.tail = 256u << 10;
      ArchiveScan scan(read, format, nullptr, 0, UINT64_MAX, options);
      const std::shared_ptr<const ArchiveIndex> index = scan.Finish();
      ASSERT_EQ(index->output(), made.size());
      const std::vector<ArchiveTextPiece>& tail = index->tail();
      ASSERT_FALSE(tail.empty());
      const std::uint64_t from = tail.front().start;
      EXPECT_EQ(tail.back().start + tail.back().size, made.size());
      // Back to the last checkpoint and the spacing at least, as far as the
      // tail's room allows and its packed pieces fit in a 200th of the
      // text, in whole pieces.
      const std::uint64_t last_checkpoint = index->CheckpointBefore(made.size() - 1).output;
      const std::uint64_t wanted = std::min<std::uint64_t>(
          options.tail, std::max<std::uint64_t>(made.size() - last_checkpoint, options.spacing));
      std::uint64_t packed = 0;
      for (const ArchiveTextPiece& piece : tail) packed += piece.packed.size();
      EXPECT_LE(packed, made.size() / 200);
      EXPECT_LE(made.size() - from, options.tail + options.piece_size);
      EXPECT_TRUE(made.size() - from + 2 * options.piece_size > wanted ||
                  packed + options.piece_size > made.size() / 200);
      // A single zstd frame or xz block has no checkpoint but its start.
      if (format == Compression::kZstd || format == Compression::kXz) {
        EXPECT_EQ(last_checkpoint, 0u);
      }

      const ReadAtFunction reads = ArchiveTextReads(read, index);
      file_reads = 0;
      std::string back(1000, '\0');
      for (std::uint64_t at = from; at < made.size(); at += 999) {
        const std::size_t got = reads(at, back.data(), back.size());
        ASSERT_GT(got, 0u);
        ASSERT_EQ(back.substr(0, got), made.substr(at, got)) << at;
      }
      EXPECT_EQ(file_reads, 0);
      // Before the tail, decompressed as ever.
      const std::size_t got = reads(from - 500, back.data(), back.size());
      EXPECT_EQ(back.substr(0, got), made.substr(from - 500, got));
      EXPECT_GT(file_reads, 0);
      if (cut) continue;

      // A member appended later is counted from the text's end: the tail
      // before it stays, and the new member's text joins it.
      const std::string grown = archive + test::Member(format, "appended\n");
      ArchiveScan on(test::ReadsOfBytes(grown), format, index, index->output(), UINT64_MAX,
                     options);
      const std::shared_ptr<const ArchiveIndex> longer = on.Finish();
      ASSERT_EQ(longer->output(), made.size() + 9);
      ASSERT_EQ(longer->tail().size(), tail.size() + 1);
      EXPECT_EQ(longer->tail().front().start, from);
      EXPECT_EQ(longer->tail().back().Text(), "appended\n");
      file_reads = 0;
      const ReadAtFunction longer_reads = ArchiveTextReads(read, longer);
      ASSERT_EQ(longer_reads(from, back.data(), back.size()), back.size());
      EXPECT_EQ(back, made.substr(from, back.size()));
      EXPECT_EQ(file_reads, 0);
    }
  }
}

// How an archive is damaged, where.
enum class Damage { kCut, kFlippedBit, kWrongCheck };

std::string Damaged(Compression format, std::string archive, Damage damage) {
  switch (damage) {
    case Damage::kCut:
      archive.resize(archive.size() / 2);
      break;
    case Damage::kFlippedBit:
      archive[archive.size() * 3 / 5] ^= 0x10;
      break;
    case Damage::kWrongCheck: {
      // The byte of the whole text's check: gzip's CRC-32 before the
      // length, zstd's checksum at the end, the CRC-32 of xz's stream
      // footer, bzip2's combined CRC before the padding bits.
      const std::size_t from_end = format == Compression::kGzip   ? 8
                                   : format == Compression::kZstd ? 1
                                   : format == Compression::kXz   ? 10
                                                                  : 3;
      archive[archive.size() - from_end] ^= 0x01;
      break;
    }
  }
  return archive;
}

TEST(CompressedLog, ADamagedArchiveGivesItsRowsUpToTheDamageAndSaysSo) {
  // Several zstd and bzip2 blocks: a cut keeps some whole.
  const std::string text = Lines(30000, "\n") + "\n";
  ScratchFile plain(text);
  platform::ReadOnlyFile plain_file = OpenLogFile(plain.path());
  const LineIndex expected = BuildLineIndex(plain_file);
  const std::vector<std::u16string> all = Rows(plain.path(), expected, 0, expected.line_count());
  for (Compression format : kFormats) {
    for (Damage damage : {Damage::kCut, Damage::kFlippedBit, Damage::kWrongCheck}) {
      SCOPED_TRACE(std::string(CompressionName(format)) + " damage " +
                   std::to_string(static_cast<int>(damage)));
      ScratchFile packed(Damaged(format, test::Compress(format, text), damage));
      platform::ReadOnlyFile file = OpenLogFile(packed.path());
      const LineIndex index = BuildLineIndex(file, CloseCheckpoints());
      ASSERT_TRUE(index.archive());
      EXPECT_EQ(DamageText(index, file.Size()), "The compressed file is damaged after line " +
                                                    std::to_string(index.line_count()) +
                                                    "; the lines before it are shown.");
      const std::vector<std::u16string> rows = Rows(packed.path(), index, 0, index.line_count());
      EXPECT_EQ(static_cast<std::int64_t>(rows.size()), index.line_count());
      // Every byte of the text came before the check; zstd loses the text
      // of the call that failed (zstddecoder.cpp).
      if (damage == Damage::kWrongCheck && format != Compression::kZstd) {
        EXPECT_EQ(rows, all);
      }
      switch (damage) {
        case Damage::kWrongCheck:
        case Damage::kCut:  // a run of the text from its start; the last row may be cut
          ASSERT_LE(rows.size(), all.size());
          ASSERT_FALSE(rows.empty());
          EXPECT_EQ(std::vector(rows.begin(), rows.end() - 1),
                    std::vector(all.begin(), all.begin() + (rows.size() - 1)));
          EXPECT_TRUE(all[rows.size() - 1].starts_with(rows.back()));
          break;
        case Damage::kFlippedBit:
          if (!rows.empty()) {
            EXPECT_EQ(rows.front(), all.front());
          }
          break;
      }
      // A search reads the same text, up to the damage.
      const ReadAtFunction text_reads = TextReads(ReadsOf(file), index);
      std::string whole(index.byte_count(), '\0');
      std::size_t got = 0;
      for (std::size_t n;
           got < whole.size() && (n = text_reads(got, whole.data() + got, whole.size() - got)) > 0;)
        got += n;
      EXPECT_EQ(got, whole.size());
      ScratchFile same_text(whole);
      EXPECT_EQ(SearchLines(packed.path(), u"", false, Encoding::Default).found,
                SearchLines(same_text.path(), u"", false, Encoding::Default).found);
    }
  }
}

// The whole text `reads` give from their start, asked for `piece` bytes at a time.
std::string ReadAll(const ReadAtFunction& reads, std::size_t piece) {
  std::string text;
  std::vector<char> buffer(piece);
  for (std::size_t n; (n = reads(text.size(), buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), n);
  return text;
}

struct DamagedGzip {
  const char* name;
  std::string archive;
};

// gzip members damaged as the archive fuzz target found ISA-L reading them
// otherwise than zlib: the text of the step that met the damage, and the
// last bits of a member cut short, depended on how the bytes came in.
std::vector<DamagedGzip> DamagedGzipCases() {
  const std::string text = Lines(30000, "\n") + "\n";
  const std::string packed = test::Compress(Compression::kGzip, text);
  std::string own_words;
  for (int i = 0; i < 100; ++i)
    own_words += "A LINE OF ITS OWN, NUMBER " + std::to_string(i) + "\n";
  return {
      {"a distance reaching before the member's start",
       test::GzipMemberReachingBefore(text.substr(0, 20000), own_words + text.substr(0, 20000))},
      {"a member cut inside a block", Damaged(Compression::kGzip, packed, Damage::kCut)},
      {"a wrong check", Damaged(Compression::kGzip, packed, Damage::kWrongCheck)},
  };
}

TEST(CompressedLog, ADamagedGzipGivesZlibsTextHoweverItsBytesComeIn) {
  for (const DamagedGzip& damaged : DamagedGzipCases()) {
    const std::string library = test::LibraryText(damaged.archive, Compression::kGzip);
    ASSERT_FALSE(library.empty());
    for (bool resumable : {true, false}) {
      for (const auto& [read_size, piece_size] :
           {std::pair<std::size_t, std::size_t>{7, 4096}, {1000, 333}, {1 << 20, 1 << 20}}) {
        SCOPED_TRACE(std::string(damaged.name) +
                     (resumable ? ", checkpoints inside members" : ", the fastest decoder") +
                     ", reads of " + std::to_string(read_size));
        ArchiveScanOptions options;
        options.resumable = resumable;
        options.read_size = read_size;
        options.piece_size = piece_size;
        options.spacing = 64 << 10;
        ArchiveScan scan(test::ReadsOfBytes(damaged.archive), Compression::kGzip, nullptr, 0,
                         UINT64_MAX, options);
        const std::string text =
            ReadAll([&scan](std::uint64_t offset, void* buffer,
                            std::size_t size) { return scan.ReadText(offset, buffer, size); },
                    5000);
        const std::shared_ptr<const ArchiveIndex> index = scan.Finish();
        // (Sizes first: a text that differs is too long to show.)
        EXPECT_EQ(text.size(), library.size());
        EXPECT_TRUE(text == library);
        EXPECT_NE(index->end(), ArchiveEnd::kWhole);
        // Read again after the pass: from its start, and its end alone.
        const std::string read =
            ReadAll(ArchiveTextReads(test::ReadsOfBytes(damaged.archive), index), 3000);
        EXPECT_EQ(read.size(), library.size());
        EXPECT_TRUE(read == library);
        const ReadAtFunction again = ArchiveTextReads(test::ReadsOfBytes(damaged.archive), index);
        char last[100];
        ASSERT_EQ(again(library.size() - sizeof last, last, sizeof last), sizeof last);
        EXPECT_EQ(std::string_view(last, sizeof last),
                  std::string_view(library).substr(library.size() - sizeof last));
      }
    }
  }
}

// A search of a damaged archive that no count has decompressed searches
// its text up to the damage as it is decompressed, and hands on how the
// text ended; a count made after it reads the same text.
TEST(CompressedLog, ASearchAsItIsDecompressedEndsAtTheDamageAndSaysSo) {
  const std::string text = Lines(30000, "\n") + "\n";
  const FastSearchOptions in_stretches{.archive_stretch = 4096};
  for (Compression format : kFormats) {
    for (Damage damage : {Damage::kCut, Damage::kFlippedBit, Damage::kWrongCheck}) {
      SCOPED_TRACE(std::string(CompressionName(format)) + " damage " +
                   std::to_string(static_cast<int>(damage)));
      ScratchFile packed(Damaged(format, test::Compress(format, text), damage));
      const SearchOutcome found =
          SearchLinesFast(packed.path(), u"error AT 7", false, Encoding::Default, in_stretches);
      ASSERT_TRUE(found.archive);
      EXPECT_NE(found.archive->end(), ArchiveEnd::kWhole);
      platform::ReadOnlyFile file = OpenLogFile(packed.path());
      const LineIndex index = BuildLineIndex(file, CloseCheckpoints());
      EXPECT_EQ(found.archive->output(), index.byte_count());
      ScratchFile same_text(ReadAll(TextReads(ReadsOf(file), index), 1 << 16));
      const SearchOutcome expected =
          SearchLinesReference(same_text.path(), u"error AT 7", false, Encoding::Default);
      ASSERT_EQ(found.found, expected.found);
      for (std::size_t i = 0; i < expected.lines.size(); ++i) {
        ASSERT_EQ(found.lines.line(i), expected.lines.line(i));
        ASSERT_EQ(found.lines.file_line(i), expected.lines.file_line(i));
      }
    }
  }
}

// A search stopped while the text comes ends there, its lines the first
// of the whole search's, and leaves no checkpoints behind for another.
TEST(CompressedLog, ASearchAsItIsDecompressedStopsWhenAsked) {
  const std::string text = Lines(30000, "\n") + "\n";
  ScratchFile plain(text);
  ScratchFile packed(test::Compress(Compression::kGzip, text));
  const SearchOutcome whole = SearchLinesReference(plain.path(), u"", false, Encoding::Default);
  std::stop_source stop;
  SearchControl control;
  control.stop = stop.get_token();
  std::uint64_t delivered = 0;
  control.deliver = [&](ResultStore&& lines) {
    delivered += lines.size();
    stop.request_stop();
  };
  const SearchOutcome stopped = SearchLinesFast(packed.path(), u"", false, Encoding::Default,
                                                {.archive_stretch = 4096}, control);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_GT(delivered, 0u);
  EXPECT_LT(delivered, whole.found);
  EXPECT_FALSE(stopped.archive);
}

TEST(CompressedLog, ACountWithoutCheckpointsCountsAlikeUpToTheDamage) {
  const std::string text = Lines(30000, "\n") + "\n";
  IndexOptions fastest;
  fastest.archive_checkpoints = false;
  for (Compression format : kFormats) {
    for (std::optional<Damage> damage : {std::optional<Damage>(), std::optional(Damage::kCut),
                                         std::optional(Damage::kWrongCheck)}) {
      SCOPED_TRACE(std::string(CompressionName(format)));
      std::string archive = test::Compress(format, text, 70001);
      if (damage) archive = Damaged(format, archive, *damage);
      ScratchFile packed(archive);
      platform::ReadOnlyFile file = OpenLogFile(packed.path());
      const LineIndex checked = BuildLineIndex(file);
      const LineIndex fast = BuildLineIndex(file, fastest);
      ASSERT_TRUE(fast.archive());
      EXPECT_FALSE(fast.archive()->resumable());
      EXPECT_EQ(fast.line_count(), checked.line_count());
      EXPECT_EQ(fast.byte_count(), checked.byte_count());
      EXPECT_EQ(DamageText(fast, file.Size()), DamageText(checked, file.Size()));
      EXPECT_EQ(Rows(packed.path(), fast, 0, fast.line_count()),
                Rows(packed.path(), checked, 0, checked.line_count()));
    }
  }
}

TEST(CompressedLog, AFileThatOnlyLooksCompressedByNameIsPlain) {
  ScratchFile named("just text\n");
  platform::ReadOnlyFile file = OpenLogFile(named.path());
  const LineIndex index = BuildLineIndex(file);
  EXPECT_EQ(index.compression(), Compression::kNone);
  EXPECT_EQ(index.line_count(), 2);
  EXPECT_EQ(PathLabel("app.log.gz", index.compression()), "app.log.gz");
}

}  // namespace
}  // namespace marvetta
