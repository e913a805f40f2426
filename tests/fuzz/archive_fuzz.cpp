// The decoders of compressed logs over fuzzed archives, every format: the
// input picks a format and either is the archive itself (random bytes) or
// a text that is compressed here in members and then mutated at fuzzed
// places. Properties: an unharmed archive gives its text back whole, in
// any members; whatever the archive, the text read back from the pass's
// checkpoints at places spread over it is the pass's text; and the pass's
// text is what the format's own library makes of the archive in one go,
// up to the damage (the shorter of the two begins the longer), and all of
// it when the pass found the archive whole. Each pass runs both ways a
// decoder is made (MakeArchiveDecoder): the one that keeps checkpoints
// inside members, and the fastest (gzip: ISA-L's).
//
// Input: a byte of settings (format, mode), a byte of checkpoint spacing,
// then (mode 0) the archive, or (mode 1) four mutation places and values
// and the text.
#include <algorithm>
#include <string>
#include <vector>

#include "core/source/archiveindex.h"
#include "core/source/archivereads.h"
#include "core/source/compression.h"
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include "../core/source/archives.h"
#include "fuzz_input.h"

namespace marvetta::fuzz {
namespace {

constexpr Compression kFormats[] = {Compression::kGzip, Compression::kZstd, Compression::kXz,
                                    Compression::kBzip2};

ReadAtFunction ReadsOfBytes(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, static_cast<char*>(buffer));
    return n;
  };
}

// What the format's own library makes of `archive` in one go, member after
// member, up to where it fails.
std::string LibraryText(const std::string& archive, Compression format) {
  std::string text;
  std::vector<char> out(1 << 16);
  switch (format) {
    case Compression::kGzip: {
      z_stream z{};
      inflateInit2(&z, 15 + 16);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data()));
      z.avail_in = static_cast<uInt>(archive.size());
      for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        text.append(out.data(), out.size() - z.avail_out);
        if (result == Z_STREAM_END && z.avail_in > 0) {
          inflateReset(&z);
        } else if (result != Z_OK) {
          break;
        }
      }
      inflateEnd(&z);
      break;
    }
    case Compression::kZstd: {
      ZSTD_DCtx* context = ZSTD_createDCtx();
      ZSTD_inBuffer in{archive.data(), archive.size(), 0};
      for (;;) {
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const std::size_t result = ZSTD_decompressStream(context, &output, &in);
        if (ZSTD_isError(result)) break;
        text.append(out.data(), output.pos);
        if (output.pos == 0 && in.pos == in.size) break;
      }
      ZSTD_freeDCtx(context);
      break;
    }
    case Compression::kXz: {
      lzma_stream stream = LZMA_STREAM_INIT;
      if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) break;
      stream.next_in = reinterpret_cast<const std::uint8_t*>(archive.data());
      stream.avail_in = archive.size();
      for (;;) {
        stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
        stream.avail_out = out.size();
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        text.append(out.data(), out.size() - stream.avail_out);
        if (result != LZMA_OK) break;
      }
      lzma_end(&stream);
      break;
    }
    case Compression::kBzip2: {
      std::size_t at = 0;
      bool going = true;
      while (going && at < archive.size()) {
        bz_stream stream{};
        BZ2_bzDecompressInit(&stream, 0, 0);
        stream.next_in = const_cast<char*>(archive.data() + at);
        stream.avail_in = static_cast<unsigned>(archive.size() - at);
        for (;;) {
          stream.next_out = out.data();
          stream.avail_out = static_cast<unsigned>(out.size());
          const int result = BZ2_bzDecompress(&stream);
          text.append(out.data(), out.size() - stream.avail_out);
          if (result == BZ_STREAM_END) break;
          if (result != BZ_OK || (stream.avail_in == 0 && stream.avail_out > 0)) {
            going = false;
            break;
          }
        }
        at = archive.size() - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
      }
      break;
    }
    case Compression::kNone:
      break;
  }
  return text;
}

// One pass over `archive`: its text and its checkpoints.
std::string Pass(const std::string& archive, Compression format, std::uint64_t spacing,
                 bool resumable, std::shared_ptr<const ArchiveIndex>& index) {
  ArchiveScanOptions options;
  options.resumable = resumable;
  options.spacing = spacing;
  options.piece_size = 4096;
  options.read_size = 1000;
  ArchiveScan scan(ReadsOfBytes(archive), format, nullptr, 0, UINT64_MAX, options);
  std::string text;
  char buffer[3000];
  for (std::size_t n; (n = scan.ReadText(text.size(), buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  index = scan.Finish();
  return text;
}

bool StartsWith(std::string_view a, std::string_view b) { return a.substr(0, b.size()) == b; }

void Check(const std::string& archive, Compression format, std::uint64_t spacing, bool resumable,
           const std::string* original, const std::string& library) {
  std::shared_ptr<const ArchiveIndex> index;
  const std::string text = Pass(archive, format, spacing, resumable, index);
  Require(index->output() == text.size(), "the index counts the text handed over");
  Require(StartsWith(library, text) || StartsWith(text, library),
          "the text is the library's up to the damage");
  if (index->end() == ArchiveEnd::kWhole)
    Require(text == library, "a whole archive is the library's text");
  if (original) {
    Require(StartsWith(*original, text), "the text is the original's start");
    if (index->end() == ArchiveEnd::kWhole) Require(text == *original, "a whole archive is its text");
  }
  // Read back from the checkpoints, at places spread over the text.
  const ReadAtFunction reads = ArchiveTextReads(ReadsOfBytes(archive), index);
  for (std::uint64_t at = text.size(); at > 0; at /= 3) {
    const std::uint64_t from = at - 1;
    char buffer[700];
    std::size_t got = 0;
    for (std::size_t n; got < sizeof buffer &&
                        (n = reads(from + got, buffer + got, sizeof buffer - got)) > 0;)
      got += n;
    const std::size_t want = std::min<std::size_t>(sizeof buffer, text.size() - from);
    Require(got >= want && std::string_view(buffer, want) == std::string_view(text).substr(from, want),
            "text read from a checkpoint is the pass's text");
  }
}

void Check(const std::string& archive, Compression format, std::uint64_t spacing,
           const std::string* original) {
  const std::string library = LibraryText(archive, format);
  for (bool resumable : {true, false}) Check(archive, format, spacing, resumable, original, library);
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
  const std::string text(input.Take(size));
  std::string archive = test::Compress(format, text, 1 + settings / 8 * 97);
  fuzz::Check(archive, format, spacing, &text);
  for (int i = 0; i < 4; ++i)
    if (values[i] != 0 && !archive.empty()) archive[places[i] * archive.size() / 256] ^= values[i];
  // Damaged data may decode to other text before a check finds it.
  fuzz::Check(archive, format, spacing, nullptr);
  return 0;
}
