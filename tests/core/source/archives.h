// Archives made in a test from a text, with the formats' own libraries:
// the text cut into members of `member_bytes` (anywhere, also inside a
// line), each compressed on its own and the members joined, as
// `cat a.gz b.gz` joins them. zstd frames carry their checksum; bzip2
// blocks are of 100 kB, so that a text of a few of them is several. And
// what those libraries make of an archive, damaged or not, in one go.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/source/archiveindex.h"
#include "core/source/compression.h"
#include "core/source/readat.h"

namespace marvetta::test {

// `text` through the deflate stream `z`, set up by the caller, to its end.
inline std::string DeflateAll(z_stream& z, std::string_view text) {
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string GzipMember(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  return DeflateAll(z, text);
}

// A gzip member of `text` whose deflate data refers back into `before`,
// which no member holds: deflated with `before` as a preset dictionary, in
// a gzip header and trailer of its own. zlib makes its text up to the
// first such reference ("invalid distance too far back").
inline std::string GzipMemberReachingBefore(std::string_view before, std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK ||
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(before.data()),
                           static_cast<uInt>(before.size())) != Z_OK)
    throw std::runtime_error("deflateSetDictionary");
  std::string member("\x1F\x8B\x08\0\0\0\0\0\0\xFF", 10);  // no name, no time, no OS
  member += DeflateAll(z, text);
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  for (const std::uint32_t value :
       {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(text.size())})
    for (int shift = 0; shift < 32; shift += 8) member.push_back(static_cast<char>(value >> shift));
  return member;
}

inline std::string ZstdFrame(std::string_view text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2");
  out.resize(size);
  return out;
}

inline std::string XzStream(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(
          6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
          text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(size);
  return out;
}

// An xz stream of `text` in blocks of `block_bytes` of text each, as
// `xz -T` and `xz --block-size` make them (each block's header holds its
// sizes), checked with `check`; and where its parts begin. An empty text
// makes a stream of no blocks. The dictionary is small, so that making
// many blocks costs little.
struct XzBlocks {
  std::string bytes;
  std::vector<std::size_t> block_starts;  // where each block's header begins
  std::size_t index_start = 0;
};

inline XzBlocks XzStreamInBlocks(std::string_view text, std::size_t block_bytes,
                                 lzma_check check = LZMA_CHECK_CRC64) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  options.dict_size = 64 << 10;
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream_flags flags{};
  flags.check = check;
  XzBlocks stream;
  stream.bytes.resize(LZMA_STREAM_HEADER_SIZE);
  if (lzma_stream_header_encode(&flags, reinterpret_cast<std::uint8_t*>(stream.bytes.data())) !=
      LZMA_OK)
    throw std::runtime_error("lzma_stream_header_encode");
  lzma_index* index = lzma_index_init(nullptr);
  for (std::size_t at = 0; at < text.size(); at += block_bytes) {
    const std::string_view piece = text.substr(at, block_bytes);
    lzma_block block{};
    block.check = check;
    block.filters = filters;
    std::string encoded(lzma_block_buffer_bound(piece.size()), '\0');
    std::size_t size = 0;
    if (lzma_block_buffer_encode(
            &block, nullptr, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
            reinterpret_cast<std::uint8_t*>(encoded.data()), &size, encoded.size()) != LZMA_OK ||
        lzma_index_append(index, nullptr, lzma_block_unpadded_size(&block),
                          block.uncompressed_size) != LZMA_OK)
      throw std::runtime_error("lzma_block_buffer_encode");
    stream.block_starts.push_back(stream.bytes.size());
    stream.bytes.append(encoded.data(), size);
  }
  stream.index_start = stream.bytes.size();
  flags.backward_size = lzma_index_size(index);
  stream.bytes.resize(stream.index_start + flags.backward_size + LZMA_STREAM_HEADER_SIZE);
  auto* out = reinterpret_cast<std::uint8_t*>(stream.bytes.data());
  std::size_t at = stream.index_start;
  const lzma_ret index_result = lzma_index_buffer_encode(index, out, &at, stream.bytes.size());
  lzma_index_end(index, nullptr);
  if (index_result != LZMA_OK || lzma_stream_footer_encode(&flags, out + at) != LZMA_OK)
    throw std::runtime_error("lzma_index_buffer_encode");
  return stream;
}

// Blocks of `block_size` times 100 kB (1 to 9).
inline std::string Bzip2Stream(std::string_view text, int block_size = 1) {
  std::string out(text.size() + text.size() / 100 + 601, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), block_size, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  out.resize(size);
  return out;
}

inline std::string Member(Compression compression, std::string_view text) {
  switch (compression) {
    case Compression::kGzip:
      return GzipMember(text);
    case Compression::kZstd:
      return ZstdFrame(text);
    case Compression::kXz:
      return XzStream(text);
    case Compression::kBzip2:
      return Bzip2Stream(text);
    case Compression::kNone:
      break;
  }
  return std::string(text);
}

// The text in `compression`, in members of `member_bytes` (one member for
// the whole text with 0, and for an empty text).
inline std::string Compress(Compression compression, std::string_view text,
                            std::size_t member_bytes = 0) {
  if (member_bytes == 0 || text.empty()) return Member(compression, text);
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += member_bytes)
    out += Member(compression, text.substr(at, member_bytes));
  return out;
}

// Positioned reads of `bytes`, which must outlive them.
inline ReadAtFunction ReadsOfBytes(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, static_cast<char*>(buffer));
    return n;
  };
}

// One pass over `archive` with `options`: its text, and its index in `index`.
inline std::string PassText(const std::string& archive, Compression format,
                            const ArchiveScanOptions& options,
                            std::shared_ptr<const ArchiveIndex>& index) {
  ArchiveScan scan(ReadsOfBytes(archive), format, nullptr, 0, UINT64_MAX, options);
  std::string text;
  char buffer[3000];
  for (std::size_t n; (n = scan.ReadText(text.size(), buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  index = scan.Finish();
  return text;
}

// What the format's own library makes of `archive` in one go, member after
// member, up to where it fails.
inline std::string LibraryText(const std::string& archive, Compression format) {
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

}  // namespace marvetta::test
