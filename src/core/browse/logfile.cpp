/*
 * Opens log files for the index refresh and the row reader, turns system errors into
 * std::runtime_error with one message format, and wraps open files as read callbacks.
 */
#include "core/browse/logfile.h"

#include <stdexcept>

namespace marvetta {

std::string OpenErrorText(const std::string& path, const std::string& reason) {
  return "Cannot open file \"" + path + "\". " + reason;
}

platform::ReadOnlyFile OpenLogFile(const std::string& path) {
  try {
    platform::ReadOnlyFile file = platform::ReadOnlyFile::Open(path);
    // Not a SystemError, so it passes the handler below and its text is not wrapped twice.
    if (!file.IsRegularFile()) throw std::runtime_error(OpenErrorText(path, "Not a regular file"));
    return file;
  } catch (const platform::SystemError& e) {
    throw std::runtime_error(OpenErrorText(path, platform::ErrorDescription(e.code())));
  }
}

LogFiles OpenLog(const LogPaths& paths) {
  std::vector<platform::ReadOnlyFile> files;
  // A throw here destroys the files already opened: a set opens whole or not at all.
  for (const std::string& path : paths.files) files.push_back(OpenLogFile(path));
  return LogFiles(std::move(files));
}

ReadAtFunction ReadsOf(const LogFiles& files) { return files.Reads(); }

std::string PathLabel(const std::string& path, Compression compression) {
  if (compression == Compression::kNone) return path;
  return path + " (" + std::string(CompressionName(compression)) + ")";
}

ReadAtFunction ReadsOf(platform::ReadOnlyFile& file) {
  // Holds a reference, not the file.
  return [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
}

}  // namespace marvetta
