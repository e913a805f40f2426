#include "core/browse/logchange.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/browse/logfile.h"
#include "core/source/logbytes.h"

namespace marvetta {
namespace {

// `read` up to `size` bytes: nothing past them.
ReadAtFunction ReadUpTo(ReadAtFunction read, std::uint64_t size) {
  return [read = std::move(read), size](std::uint64_t offset, void* buffer,
                                        std::size_t wanted) -> std::size_t {
    if (offset >= size) return 0;
    return read(offset, buffer,
                static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size - offset)));
  };
}

// True when the bytes `index` counted are still the file's first bytes, as
// far as a look can tell: the same file, at least as long, the same
// fingerprint, the same kind (plain or a compressed format), the line feed
// before the last checkpoint still there, and not written since at the
// same size. A failed read throws.
bool CountedBytesHold(const ReadAtFunction& read, const platform::FileStatus& now,
                      const LineIndex& index) {
  const std::uint64_t counted = index.file_bytes();
  if (index.file_id() != now.id || now.size < counted) return false;
  if (now.size == counted && now.modified != index.modified()) return false;
  if (FingerprintOf(read, counted) != index.fingerprint()) return false;
  // Bytes too few to tell a format by were counted as they first looked:
  // what is written after them may make the file another kind (a plain log
  // rewritten as an archive, or the reverse), which the fingerprint cannot
  // see.
  if (counted < kMagicBytes && CompressionOfFile(read) != index.compression()) return false;
  // A compressed file's line feeds lie in its text, which a look does not
  // decompress: its bytes at both ends vouch for it.
  if (index.archive()) return true;
  if (!index.set().empty())
    return index.indexed_files().empty() || index.indexed_files().back().archive ||
           CheckpointHolds(TextReads(read, index), index, index.checkpoints().back());
  return CheckpointHolds(read, index, index.checkpoints().back());
}

// Counts the file behind `read`, `size` bytes now, from its start into
// `index`, as it was counted: bytes or UTF-16 as before, on every core.
// `fresh` is the index of none of it yet (the file's status, and a set's
// layout, now).
void Recount(const ReadAtFunction& read, std::uint64_t size, LineIndex fresh, LineIndex& index,
             const IndexOptions& options) {
  IndexOptions again = options;
  again.encoding = index.encoding();
  ExtendLineIndex(read, fresh, again, size);
  fresh.TakeFingerprint(read);
  index = std::move(fresh);
}

// The open files at `paths` and their status; nothing when one cannot be
// read (gone for now, or no longer a regular file).
struct OpenFiles {
  LogFiles files;
  platform::FileStatus status;
};
std::optional<OpenFiles> OpenForLook(const LogPaths& paths) {
  try {
    LogFiles files = OpenLog(paths);
    const platform::FileStatus status = files.Status();
    return OpenFiles{std::move(files), status};
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Reads of `files` that end, like the end of the file, once `stop` is
// requested.
ReadAtFunction StoppableReads(const LogFiles& files, std::stop_token stop) {
  return [&files, stop](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
    if (stop.stop_requested()) return 0;
    return files.ReadAt(offset, buffer, size);
  };
}

// RefreshLineIndex, `fresh` as for Recount.
LogChange Refresh(const ReadAtFunction& read, const platform::FileStatus& now,
                  const LineIndex& fresh, LineIndex& index, const IndexOptions& options) {
  const ReadAtFunction counted = ReadUpTo(read, now.size);
  bool holds = false;
  try {
    holds = CountedBytesHold(counted, now, index);
  } catch (const std::runtime_error&) {
    return LogChange::kGone;  // unreadable for now: the index is kept
  }
  if (!holds) {
    Recount(counted, now.size, fresh, index, options);
    return LogChange::kRewritten;
  }
  if (now.size == index.file_bytes()) return LogChange::kNone;
  // Many bytes appended at once are counted on every core.
  if (ExtendLineIndex(counted, index, options, now.size) == 0) return LogChange::kNone;
  index.TakeFingerprint(counted);
  index.set_modified(now.modified);
  return LogChange::kGrown;
}

}  // namespace

LogChange RefreshLineIndex(const ReadAtFunction& read, const platform::FileStatus& now,
                           LineIndex& index, const IndexOptions& options) {
  return Refresh(read, now, LineIndex(now, index.set()), index, options);
}

LogChange RefreshLineIndex(const LogPaths& paths, LineIndex& index, const IndexOptions& options,
                           std::stop_token stop) {
  std::optional<OpenFiles> open = OpenForLook(paths);
  if (!open) return LogChange::kGone;
  open->files.AdviseSequential();  // for a count again
  return Refresh(StoppableReads(open->files, stop), open->status,
                 LineIndex(open->status, open->files.Layout()), index, options);
}

LogChange RecountLineIndex(const LogPaths& paths, LineIndex& index, const IndexOptions& options,
                           std::stop_token stop) {
  std::optional<OpenFiles> open = OpenForLook(paths);
  if (!open) return LogChange::kGone;
  open->files.AdviseSequential();
  Recount(ReadUpTo(StoppableReads(open->files, stop), open->status.size), open->status.size,
          LineIndex(open->status, open->files.Layout()), index, options);
  return LogChange::kRewritten;
}

}  // namespace marvetta
