// Archives made in a test from a text, with the formats' own libraries:
// the text cut into members of `member_bytes` (anywhere, also inside a
// line), each compressed on its own and the members joined, as
// `cat a.gz b.gz` joins them. zstd frames carry their checksum; bzip2
// blocks are of 100 kB, so that a text of a few of them is several.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/source/compression.h"

namespace marvetta::test {

inline std::string GzipMember(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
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

inline std::string ZstdFrame(std::string_view text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2");
  out.resize(size);
  return out;
}

inline std::string XzStream(std::string_view text) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size,
                              out.size()) != LZMA_OK)
    throw std::runtime_error("lzma_easy_buffer_encode");
  out.resize(size);
  return out;
}

inline std::string Bzip2Stream(std::string_view text) {
  std::string out(text.size() + text.size() / 100 + 601, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), 1, 0, 0) != BZ_OK)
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

}  // namespace marvetta::test
