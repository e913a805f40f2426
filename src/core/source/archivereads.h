// Positioned reads of a compressed file's text, for the range reader, the
// details pane and the search: each read decompresses from the nearest
// checkpoint at or before it (archiveindex.h), or goes on from where an
// earlier read of the same reads stopped when that is nearer, so reading a
// stretch in order decompresses it once. A few such places are kept (each
// a decoder, about 300 KiB); reads from several threads at once each take
// their own.
//
// The text beyond what the index counted is read too where the file has
// it; a read past the text's end, or past damage, gives 0. A failed read of
// the file throws. The returned function may be copied; its copies share
// the places kept, and it keeps `index` and `file_reads` alive.
#pragma once

#include <memory>

#include "core/source/archiveindex.h"
#include "core/source/readat.h"

namespace marvetta {

ReadAtFunction ArchiveTextReads(ReadAtFunction file_reads,
                                std::shared_ptr<const ArchiveIndex> index);

}  // namespace marvetta
