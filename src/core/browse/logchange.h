// Keeping a log's line index up to date while the log is written: one look
// at the file at a path, compared with what its index describes.
//
// Logs change in a few ways, and each has one answer:
//   - bytes appended: the index is extended from where it stopped; nothing
//     already counted is read again;
//   - another file at the path (rotation by rename), a file shorter than
//     indexed (copy-then-truncate), or a file rewritten in place (the line
//     feed before the last checkpoint is gone): indexed again from the start;
//   - no file at the path, or one that cannot be opened: the index is kept,
//     and a later look picks the file up again when it is back.
// An unchanged file costs one status call and no open.
//
// Not thread-safe for one index; the caller owns it.
#pragma once

#include <stop_token>
#include <string>

#include "core/browse/lineindex.h"

namespace marvetta {

enum class LogChange {
  kNone,       // as indexed
  kGrown,      // bytes were appended; the index now counts them
  kRewritten,  // replaced, truncated or rewritten; indexed again from the start
  kGone,       // no readable file at the path; the index is as it was
};

// Brings `index` up to date with the file at `path` (see above). Errors of
// the re-indexing pass other than failed reads (no memory) are thrown. A
// `stop` requested meanwhile ends the look early: `index` then covers only
// part of the file and is for the caller to drop.
LogChange RefreshLineIndex(const std::string& path, LineIndex& index,
                           const IndexOptions& options = {}, std::stop_token stop = {});

}  // namespace marvetta
