// Keeping a log's line index up to date while the log is written: one look
// at the file at a path, compared with what its index describes.
//
// Logs change in a few ways, and each has one answer:
//   - bytes appended: the index is extended from where it stopped; nothing
//     already counted is read again;
//   - anything else is a rewrite, indexed again from the start, in the
//     encoding the index was counting in (the one the rows are shown in,
//     whatever the file's mark says now): another file at the path
//     (rotation by rename, or removed and created again), a file shorter
//     than indexed (copy-then-truncate), a file copied over or truncated
//     and written again to any size, a file rewritten in place;
//   - no file at the path, or one that cannot be opened or read: the index
//     is kept, and a later look picks the file up again when it is back.
// Each look compares the file with the index: which file it is (device and
// inode), its size, the fingerprint of the bytes counted (their first and
// last few KiB, fingerprint.h) and the line feed before the last
// checkpoint. A file of the same size written since it was counted (its
// modification time changed) is counted again too: a pure append always
// changes the size, and bytes rewritten between the ends, where the
// fingerprint does not look, could put rows under other numbers. A look at
// an unchanged file costs an open, a status call, two reads of 4 KiB and
// one of a line feed.
//
// What no look can tell a row read may: a rewrite between the ends at the
// same size within one tick of the file system's clock, or a file written
// again larger whose first and last 4 KiB counted came back byte for byte.
// The reader refuses a checkpoint whose line feed is gone (IndexOutdated),
// and the caller then counts the file again (RecountLineIndex).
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

// Brings `index` up to date with the file behind `read`, whose status now
// is `now` (see above); a set's with the layout the index has. Only the first now.size bytes are read, so that the
// modification time dates every byte counted. Errors of the re-indexing
// pass other than failed reads (no memory) are thrown.
LogChange RefreshLineIndex(const ReadAtFunction& read, const platform::FileStatus& now,
                           LineIndex& index, const IndexOptions& options = {});

// The same for the file at `path` (or the files of a set, opened as
// OpenLog opens them; one that cannot be opened is a kGone), opened for
// the look. A `stop` requested meanwhile ends the look early: `index` then
// covers only part of the file and is for the caller to drop. A set's
// look follows its last file; a set whose earlier files are other files
// or sizes now (rotated since) is counted again as the paths name it now.
LogChange RefreshLineIndex(const LogPaths& path, LineIndex& index,
                           const IndexOptions& options = {}, std::stop_token stop = {});

// Counts the file at `path` again from its start, as a rewrite is counted:
// for a caller whose read found the index outdated. Returns kRewritten, or
// kGone (the index as it was). `stop` as above.
LogChange RecountLineIndex(const LogPaths& path, LineIndex& index,
                           const IndexOptions& options = {}, std::stop_token stop = {});

}  // namespace marvetta
