#include "core/browse/fingerprint.h"

#include <xxhash.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/browse/logfile.h"

namespace marvetta {
namespace {

// Reads [offset, offset + size) into `bytes`; returns how many a read gave.
std::size_t ReadRange(const ReadAtFunction& read, std::uint64_t offset, std::size_t size,
                      char* bytes) {
  if (size == 0) return 0;
  try {
    return std::min(read(offset, bytes, size), size);
  } catch (const std::exception&) {
    return 0;
  }
}

// Whether the file at `path` is that of `version`, and if so whether it
// holds; nothing when there is none that can be read.
struct Look {
  bool same_file;
  bool holds;
};
std::optional<Look> LookAt(const LogPaths& path, const FileVersion& version) {
  try {
    const LogFiles files = OpenLog(path);
    const platform::FileStatus now = files.Status();
    return Look{now.id == version.id, VersionHolds(ReadsOf(files), now, version)};
  } catch (const std::runtime_error&) {
    return std::nullopt;  // gone, or no longer a file that can be read
  }
}

}  // namespace

std::uint64_t FingerprintOf(const ReadAtFunction& read, std::uint64_t end) {
  const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(end, kFingerprintSpan));
  char head[kFingerprintSpan];
  char tail[kFingerprintSpan];
  const std::size_t head_size = ReadRange(read, 0, span, head);
  const std::size_t tail_size = ReadRange(read, end - span, span, tail);
  // The head's hash seeds the tail's, so each end counts on its own.
  return XXH3_64bits_withSeed(tail, tail_size, XXH3_64bits(head, head_size));
}

FileVersion VersionOf(const LogFiles& files) {
  const platform::FileStatus status = files.Status();
  return {status.id, status.size, FingerprintOf(ReadsOf(files), status.size)};
}

bool VersionHolds(const ReadAtFunction& read, const platform::FileStatus& now,
                  const FileVersion& version) {
  return now.id == version.id && now.size >= version.size &&
         FingerprintOf(read, version.size) == version.fingerprint;
}

bool VersionHolds(const LogPaths& path, const FileVersion& version) {
  const std::optional<Look> look = LookAt(path, version);
  return look && look->holds;
}

bool RewrittenSince(const LogPaths& path, const FileVersion& version) {
  const std::optional<Look> look = LookAt(path, version);
  return look && look->same_file && !look->holds;
}

}  // namespace marvetta
