// Where the build has no ISA-L (the Windows cross-build), the fast gzip
// decoder is zlib's.
#include "core/source/archivedecoder.h"

namespace marvetta {

std::unique_ptr<ArchiveDecoder> MakeFastGzipDecoder() { return MakeGzipDecoder(); }

}  // namespace marvetta
