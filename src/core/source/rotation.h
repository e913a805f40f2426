// A log's rotated siblings: the files that logrotate and the services that
// rotate their own logs leave beside it, found by their names in its
// folder, so that the set can be read as one log (logfiles.h), oldest
// first and the current file last.
//
// The names taken, for a log "name" (and "stem.ext" for one with an
// extension), each optionally followed by a compression's extension
// (".gz", ".zst", ".xz", ".bz2"; the content is told by its first bytes
// anyway, compression.h):
//   - numbered: "name.1", "name.2.gz" (logrotate's default, with
//     delaycompress the newest left plain; Python's RotatingFileHandler;
//     "name.0" of the older syslog daemons), and "stem.1.ext" (logrotate's
//     `extension`); the higher the number, the older;
//   - dated: "name-20261215", "name-2026121510" (logrotate's dateext, also
//     with hours), "name.2026-12-15", "name.2026-12-15_10-00-00" (Python's
//     TimedRotatingFileHandler), "stem-20261215.ext"; a date is a run of
//     at least 8 digits, maybe parted by '-' or '_', and the earlier, the
//     older.
// Dated siblings come before numbered ones: a log whose rotation changed
// scheme changed it from numbers to dates far more often than back.
// Nothing else in the folder is taken (no "name.1.tmp", no "name.bak").
//
// Pure over the folder's names at the call; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace marvetta {

// The set that `path` belongs to: its rotated siblings oldest first and
// then the log itself. `path` may name the log or one of its rotated
// files ("syslog.2.gz" gives the set of "syslog" when "syslog" is there).
// Just `path` when there are none, or the folder cannot be read.
std::vector<std::string> RotatedSet(const std::string& path);

}  // namespace marvetta
