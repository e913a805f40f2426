#include "core/browse/logchange.h"

#include <stdexcept>

#include "core/browse/logfile.h"

namespace marvetta {

LogChange RefreshLineIndex(const std::string& path, LineIndex& index, const IndexOptions& options,
                           std::stop_token stop) {
  const std::optional<platform::FileStatus> seen = platform::StatusOf(path);
  if (!seen) return LogChange::kGone;
  if (index.file_id() == seen->id && seen->size == index.byte_count()) return LogChange::kNone;

  std::optional<platform::ReadOnlyFile> file;
  platform::FileStatus now;
  try {
    file.emplace(OpenLogFile(path));
    now = file->Status();
  } catch (const std::runtime_error&) {
    return LogChange::kGone;  // unreadable for now, or no longer a regular file
  }
  // A stop reads nothing more, which ends a pass like the end of the file.
  const ReadAtFunction read = [&file, &stop](std::uint64_t offset, void* buffer,
                                             std::size_t size) -> std::size_t {
    if (stop.stop_requested()) return 0;
    return file->ReadAt(offset, buffer, size);
  };
  bool holds = index.file_id() == now.id && now.size >= index.byte_count();
  try {
    holds = holds && CheckpointHolds(read, index, index.checkpoints().back());
  } catch (const std::runtime_error&) {
    return LogChange::kGone;
  }
  if (!holds) {
    // Counted again as it was counted, bytes or UTF-16 as before, on
    // every core.
    IndexOptions again = options;
    again.encoding = index.encoding();
    LineIndex fresh(now.id);
    file->AdviseSequential();
    ExtendLineIndex(read, fresh, again, now.size);
    index = std::move(fresh);
    return LogChange::kRewritten;
  }
  // Many bytes appended at once are counted on every core.
  return ExtendLineIndex(read, index, options, now.size) > 0 ? LogChange::kGrown : LogChange::kNone;
}

}  // namespace marvetta
