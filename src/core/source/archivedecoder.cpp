/*
 * Picks the decoder for a compression format: `resumable` changes the choice for gzip alone, and
 * kNone leaves the switch and throws std::logic_error, as does the default Resume of decoders that
 * name no place inside a member.
 */
#include "core/source/archivedecoder.h"

#include <stdexcept>

namespace marvetta {

void ArchiveDecoder::Resume(int, std::uint8_t, std::string_view) {
  throw std::logic_error("this decoder cannot take up inside a member");
}

std::unique_ptr<ArchiveDecoder> MakeArchiveDecoder(Compression compression, bool resumable) {
  switch (compression) {
    case Compression::kGzip:
      return resumable ? MakeGzipDecoder() : MakeFastGzipDecoder();
    case Compression::kZstd:
      return MakeZstdDecoder();
    case Compression::kXz:
      return MakeXzDecoder();
    case Compression::kBzip2:
      return MakeBzip2Decoder();
    case Compression::kNone:
      break;
  }
  throw std::logic_error("not a compressed format");
}

}  // namespace marvetta
