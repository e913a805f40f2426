// Which compressed format a file is in, told by its first bytes (its magic
// number), never by its name: a rotated "syslog.2.gz" and an archive
// without an extension are recognised alike, and a plain log named ".gz"
// stays plain. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace marvetta {

enum class Compression { kNone, kGzip, kZstd, kXz, kBzip2 };

// The most first bytes CompressionOf looks at.
inline constexpr std::size_t kMagicBytes = 6;

// The format whose magic number `first_bytes` (a file's first bytes, up to
// kMagicBytes of them) begin with; kNone for anything else.
Compression CompressionOf(std::string_view first_bytes);

// The format's name as the path label shows it after the file's name:
// "gzip", "zstd", "xz", "bzip2"; empty for kNone.
std::string_view CompressionName(Compression compression);

}  // namespace marvetta
