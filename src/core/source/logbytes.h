// The bytes a log's lines are made of, as the search reads them: a plain
// file's own bytes, or a compressed file's text (compression.h), which is
// decompressed once to find its size and checkpoints, unless a count of
// that very file made them already (RememberArchive), and then read from
// the checkpoints (archivereads.h). A plain file goes as before: its
// positioned reads and its size, nothing read ahead.
//
// Safe from any thread; the reads may be called from several at once.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <variant>

#include "core/source/archiveindex.h"
#include "core/source/logfiles.h"
#include "core/source/readat.h"
#include "platform/platform.h"

namespace marvetta {

struct LogBytes {
  ReadAtFunction read;
  std::uint64_t size = 0;
  // The size says what reading gives: a regular file, or a text whose end
  // is known. (A pipe's or /proc file's size says nothing.)
  bool sized = false;
  // Reads far apart cost no more than reads near each other, so parts of
  // the bytes may be read side by side: a plain file, or a text with a
  // checkpoint every few MiB.
  bool spread = true;
  // The compressed file's checkpoints; null for a plain file.
  std::shared_ptr<const ArchiveIndex> archive;
};

// The bytes of `files` (an open file, or a set's: their texts one after
// the other, ending with one that ends short), which must outlive the
// reads. A compressed file is decompressed here first unless remembered;
// `stop` ends that pass early (the text then ends where it stopped).
// `archive` is then the last compressed file's checkpoints. Throws
// platform::SystemError when a file's size cannot be had.
LogBytes BytesOf(const LogFiles& files, std::stop_token stop = {});

// A compressed file left to its reader to decompress.
struct ArchiveToRead {
  Compression compression;
  platform::FileStatus status;
};
// As BytesOf, but a log of one compressed file whose checkpoints no count
// has made is not decompressed here: its format and status instead, for a
// caller that reads its text as one pass makes it (archivestream.h).
std::variant<LogBytes, ArchiveToRead> BytesOrArchiveOf(const LogFiles& files,
                                                       std::stop_token stop = {});

// The compression of the file behind `read`, from its first bytes; kNone
// when they cannot be read.
Compression CompressionOfFile(const ReadAtFunction& read);

// Keeps `index`, made by a pass over the whole file that `status`
// describes (index->input() == status.size), for BytesOf to find while
// someone else holds it: a search after a count decompresses nothing
// again. A few are kept, never beyond their last holder.
void RememberArchive(const platform::FileStatus& status,
                     const std::shared_ptr<const ArchiveIndex>& index);
// The index kept for the file `status` describes, while someone holds it;
// null otherwise.
std::shared_ptr<const ArchiveIndex> RememberedArchive(const platform::FileStatus& status);

}  // namespace marvetta
