// A cheap check that a file still begins with the bytes once seen in it:
// a hash of its first bytes and of the bytes just before the end of what
// was seen, a few KiB each. A log that is only appended to keeps both; a
// log copied over, truncated and written again, or rewritten in place
// almost never does, whatever its size now. Bytes elsewhere are not read,
// so a change that touches neither end goes unseen here: the line index
// adds its own checks (logchange.h).
//
// FileVersion ties such a fingerprint to one file (its id) and to the
// bytes it covers: what a search read, so that its results can tell later
// whether the log at the path is still that log. Plain values; the
// functions are safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/source/logfiles.h"
#include "core/source/readat.h"
#include "platform/platform.h"

namespace marvetta {

// The bytes hashed at each end.
inline constexpr std::size_t kFingerprintSpan = 4096;

// The hash of bytes [0, kFingerprintSpan) and [end - kFingerprintSpan, end)
// of the file behind `read` (fewer where `end` is smaller), read in two
// reads. A read that fails or comes short hashes what it gave: the result
// then differs from that of the whole bytes, which is the safe side.
std::uint64_t FingerprintOf(const ReadAtFunction& read, std::uint64_t end);

// One file's first `size` bytes as they were when seen.
struct FileVersion {
  platform::FileId id;
  std::uint64_t size = 0;
  std::uint64_t fingerprint = 0;  // FingerprintOf those bytes

  bool operator==(const FileVersion&) const = default;
};

// The open file's bytes as they are now (a set's, with the set's own id,
// source/logfiles.h). Throws SystemError.
FileVersion VersionOf(const LogFiles& files);

// True when the file behind `read`, whose status is `now`, is the file of
// `version` and still begins with its bytes: it may have grown since.
bool VersionHolds(const ReadAtFunction& read, const platform::FileStatus& now,
                  const FileVersion& version);

// The same for the file at `path` now; false when there is none that can
// be opened.
bool VersionHolds(const LogPaths& path, const FileVersion& version);

// True when the file at `path` is still the file of `version` but no longer
// begins with its bytes: truncated, or written over. False when it holds,
// and when the path names another file or none (a reader that opened the
// file of `version` before it was renamed or removed read it whole).
bool RewrittenSince(const LogPaths& path, const FileVersion& version);

}  // namespace marvetta
