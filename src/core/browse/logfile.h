// Opening a log file for browsing, with the program's own error text. Only
// regular files are opened: a FIFO, socket or device could block the window
// or never end.
#pragma once

#include <string>

#include "core/browse/readat.h"
#include "platform/platform.h"

namespace marvetta {

// "Cannot open file "<path>". <reason>"
std::string OpenErrorText(const std::string& path, const std::string& reason);

// Opens `path` read-only. Throws std::runtime_error with OpenErrorText and
// the system's description of the failure, or "Not a regular file".
platform::ReadOnlyFile OpenLogFile(const std::string& path);

// Positioned reads of `file`, which must outlive them.
ReadAtFunction ReadsOf(platform::ReadOnlyFile& file);

}  // namespace marvetta
