// The decoders of compressed logs over fuzzed archives, every format: the
// input picks a format and either is the archive itself (random bytes) or
// a text that is compressed here in members and then mutated at fuzzed
// places. Properties: an unharmed archive gives its text back whole, in
// any members; whatever the archive, the text read back from the pass's
// checkpoints (or the tail it kept) at places spread over it is the pass's
// text; and the pass's text is what the format's own library makes of the
// archive in one go, up to the damage (the shorter of the two begins the
// longer; for gzip, all of zlib's), and all of it when the pass found the
// archive whole.
// Each pass runs both ways a decoder is made (MakeArchiveDecoder): the one
// that keeps checkpoints inside members, and the fastest (gzip: ISA-L's,
// which may go on past zlib's damage, see Check).
//
// Input: a byte of settings (format, mode), a byte of checkpoint spacing,
// then (mode 0) the archive, or (mode 1) four mutation places and values
// and the text. A bzip2 text with the settings' high bit is repeated, each
// copy numbered, to some 300 kB in one stream: bzip2 blocks hold 100 kB,
// so that the stream has several, and checkpoints inside it.
#include <algorithm>
#include <string>
#include <vector>

#include "../core/source/archives.h"
#include "core/source/archiveindex.h"
#include "core/source/archivereads.h"
#include "core/source/compression.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

using test::LibraryText;
using test::ReadsOfBytes;

constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                    Compression::kBzip2};

// One pass over `archive`: its text and its checkpoints.
std::string Pass(const std::string& archive, Compression format, std::uint64_t spacing,
                 bool resumable, std::shared_ptr<const ArchiveIndex>& index) {
  ArchiveScanOptions options;
  options.resumable = resumable;
  options.spacing = spacing;
  // Small pieces, so that a long member keeps a tail of them (ArchiveIndex::tail).
  options.piece_size = 64;
  options.read_size = 1000;
  return test::PassText(archive, format, options, index);
}

bool StartsWith(std::string_view a, std::string_view b) { return a.substr(0, b.size()) == b; }

void Check(const std::string& archive, Compression format, std::uint64_t spacing, bool resumable,
           const std::string* original, const std::string& library) {
  std::shared_ptr<const ArchiveIndex> index;
  const std::string text = Pass(archive, format, spacing, resumable, index);
  Require(index->output() == text.size(), "the index counts the text handed over");
  Require(StartsWith(library, text) || StartsWith(text, library),
          "the text is the library's up to the damage");
  // ISA-L takes some members zlib refuses (a Huffman code left
  // incomplete): its text may go on past zlib's, whole even where zlib
  // finds damage, but never stops short of it. zlib itself makes every
  // symbol before the damage however its input is cut: the text of the
  // other gzip decoder is zlib's to the byte.
  const bool may_go_on = format == Compression::kGzip && !resumable;
  if (format == Compression::kGzip)
    Require(may_go_on ? StartsWith(text, library) : text == library,
            "a gzip text is zlib's to the byte, or goes on past it");
  if (index->end() == ArchiveEnd::kWhole)
    Require(text == library || may_go_on, "a whole archive is the library's text");
  if (original) {
    Require(StartsWith(*original, text), "the text is the original's start");
    if (index->end() == ArchiveEnd::kWhole)
      Require(text == *original, "a whole archive is its text");
  }
  // Read back from the checkpoints, at places spread over the text.
  const ReadAtFunction reads = ArchiveTextReads(ReadsOfBytes(archive), index);
  for (std::uint64_t at = text.size(); at > 0; at /= 3) {
    const std::uint64_t from = at - 1;
    char buffer[700];
    std::size_t got = 0;
    for (std::size_t n;
         got < sizeof buffer && (n = reads(from + got, buffer + got, sizeof buffer - got)) > 0;)
      got += n;
    const std::size_t want = std::min<std::size_t>(sizeof buffer, text.size() - from);
    Require(
        got >= want && std::string_view(buffer, want) == std::string_view(text).substr(from, want),
        "text read from a checkpoint is the pass's text");
  }
}

void Check(const std::string& archive, Compression format, std::uint64_t spacing,
           const std::string* original) {
  const std::string library = LibraryText(archive, format);
  for (bool resumable : {true, false})
    Check(archive, format, spacing, resumable, original, library);
}

}  // namespace
}  // namespace marvetta::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marvetta;
  fuzz::FuzzInput input(data, size);
  const std::uint8_t settings = input.Byte();
  const Compression format = fuzz::kFormats[settings % 4];
  const std::uint64_t spacing = 64 + input.Byte() * 16;
  if ((settings & 4) == 0) {
    const std::string archive(input.Take(size));
    fuzz::Check(archive, format, spacing, nullptr);
    return 0;
  }
  std::uint8_t places[4], values[4];
  for (int i = 0; i < 4; ++i) {
    places[i] = input.Byte();
    values[i] = input.Byte();
  }
  std::string text(input.Take(size));
  // An xz encoder takes some 90 MiB to set up: no more than 64 streams of
  // it, or one input takes a minute under the sanitizers.
  std::size_t member_bytes = 1 + settings / 8 * 97;
  if (format == Compression::kXz) member_bytes = std::max(member_bytes, text.size() / 64 + 1);
  if (format == Compression::kBzip2 && (settings & 0x80) != 0 && !text.empty()) {
    // One stream of several blocks, so that passes take up inside it.
    std::string copies;
    for (int copy = 0; copies.size() < 300000; ++copy) copies += std::to_string(copy) + text;
    text = std::move(copies);
    member_bytes = 0;
  }
  std::string archive;
  if (format == Compression::kXz && (settings & 8) != 0) {
    // Streams of several blocks, as xz -T makes them, so that passes take
    // up inside streams.
    for (std::size_t at = 0; at < text.size(); at += member_bytes)
      archive += test::XzStreamInBlocks(std::string_view(text).substr(at, member_bytes),
                                        member_bytes / 4 + 1)
                     .bytes;
  } else {
    archive = test::Compress(format, text, member_bytes);
  }
  fuzz::Check(archive, format, spacing, &text);
  for (int i = 0; i < 4; ++i)
    if (values[i] != 0 && !archive.empty()) archive[places[i] * archive.size() / 256] ^= values[i];
  // Damaged data may decode to other text before a check finds it.
  fuzz::Check(archive, format, spacing, nullptr);
  return 0;
}
