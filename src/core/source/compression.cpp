#include "core/source/compression.h"

namespace marvetta {

Compression CompressionOf(std::string_view first_bytes) {
  using namespace std::string_view_literals;
  // gzip: ID1 ID2 and the only method there is (deflate).
  if (first_bytes.starts_with("\x1F\x8B\x08"sv)) return Compression::kGzip;
  // zstd: the frame magic 0xFD2FB528, little-endian.
  if (first_bytes.starts_with("\x28\xB5\x2F\xFD"sv)) return Compression::kZstd;
  if (first_bytes.starts_with("\xFD" "7zXZ\x00"sv)) return Compression::kXz;
  // bzip2: "BZh" and a block size from 1 to 9 (x 100 KB).
  if (first_bytes.size() >= 4 && first_bytes.starts_with("BZh"sv) && first_bytes[3] >= '1' &&
      first_bytes[3] <= '9')
    return Compression::kBzip2;
  return Compression::kNone;
}

std::string_view CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kGzip:
      return "gzip";
    case Compression::kZstd:
      return "zstd";
    case Compression::kXz:
      return "xz";
    case Compression::kBzip2:
      return "bzip2";
    case Compression::kNone:
      break;
  }
  return {};
}

}  // namespace marvetta
