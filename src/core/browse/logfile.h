// Opening a log file for browsing, with the program's own error text. Only
// regular files are opened: a FIFO, socket or device could block the window
// or never end.
#pragma once

#include <string>
#include <vector>

#include "core/source/compression.h"
#include "core/source/logfiles.h"
#include "core/source/readat.h"
#include "platform/platform.h"

namespace marvetta {

// "Cannot open file "<path>". <reason>"
std::string OpenErrorText(const std::string& path, const std::string& reason);

// Opens `path` read-only. Throws std::runtime_error with OpenErrorText and
// the system's description of the failure, or "Not a regular file".
platform::ReadOnlyFile OpenLogFile(const std::string& path);

// Opens the files of one log, the oldest first (source/logfiles.h), each
// as OpenLogFile opens it; the first that cannot be opened throws its
// error. One path gives that file alone.
LogFiles OpenLog(const LogPaths& paths);

// Positioned reads of `file`, which must outlive them: its own bytes, also
// for a compressed file (a LineIndex of it turns them into its text, see
// TextReads in lineindex.h).
ReadAtFunction ReadsOf(platform::ReadOnlyFile& file);
// The same of the files of a log: their bytes one after the other, valid
// as long as `files`.
ReadAtFunction ReadsOf(const LogFiles& files);

// The path label's text: `path`, and for a compressed file its format in
// brackets after it ("app.log.2.gz (gzip)"). The format comes from the
// file's first bytes: CompressionOfFile(ReadsOf(file)) (source/logbytes.h),
// or LineIndex::compression() once counted.
std::string PathLabel(const std::string& path, Compression compression);

}  // namespace marvetta
