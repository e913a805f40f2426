// The files one log is read from: one file, or several read as one log,
// one after the other (a rotated set oldest first, rotation.h, or the
// files a command is given, in their order).
//
// The log's bytes are the files' bytes one after the other: each file
// after the first begins where the files before it ended when they were
// opened, and only the last file's bytes may grow. Those bytes are what
// the line index counts and what its fingerprint and growth are seen in;
// each file's text (its own bytes, or what a compressed file decompresses
// to) then follows the text of the file before it, as `cat` or `zcat`
// joins them: a file that ends without a line break joins its last line
// to the next file's first.
//
// Status() stands for the whole set: the last file's modification time,
// all the bytes' size, and an id of its own that changes when any file of
// the set is another file, or an earlier one another size, than when the
// set was opened (a rotation), so that what compares ids (the line index,
// FileVersion) sees such a set as replaced. A log of one file is that file
// in every respect.
//
// Move-only. ReadAt may be called from several threads at once, as
// ReadOnlyFile::ReadAt may; the rest from one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/source/readat.h"
#include "platform/platform.h"

namespace marvetta {

// The paths of the files of one log, the oldest first: one path for a log
// of one file (a path converts to it), several for a set. What takes a log
// by its paths opens them for each call.
struct LogPaths {
  LogPaths(std::string path) : files{std::move(path)} {}        // NOLINT: one file is a log
  LogPaths(const char* path) : files{std::string(path)} {}      // NOLINT
  LogPaths(std::vector<std::string> paths) : files(std::move(paths)) {}  // NOLINT
  std::vector<std::string> files;
};

// One file of a set, where it lies in the set's bytes.
struct SetFile {
  platform::FileStatus status;  // when the set was opened
  std::uint64_t start = 0;
};

class LogFiles {
 public:
  // Takes the open files, at least one, the oldest first.
  explicit LogFiles(std::vector<platform::ReadOnlyFile> files);
  // One file that the caller keeps open for as long as this is used: what
  // takes a log's files takes an open file as well.
  LogFiles(platform::ReadOnlyFile& file);  // NOLINT: an open file is a log

  LogFiles(LogFiles&&) noexcept = default;
  LogFiles& operator=(LogFiles&&) noexcept = default;
  LogFiles(const LogFiles&) = delete;
  LogFiles& operator=(const LogFiles&) = delete;

  // The log's bytes (see above). Throws SystemError.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Positioned reads of them, valid as long as this object (ReadsOf).
  const ReadAtFunction& Reads() const { return reads_; }

  std::uint64_t Size() const;
  // Throws SystemError.
  platform::FileStatus Status() const;
  // The files of a set, oldest first; empty for a log of one file.
  const std::vector<SetFile>& Layout() const { return layout_; }
  // True when every file is a plain file.
  bool IsRegularFile() const;
  void AdviseSequential() const;

  std::size_t count() const { return files_.size(); }
  platform::ReadOnlyFile& file(std::size_t i) const { return *files_[i]; }

 private:
  std::vector<std::unique_ptr<platform::ReadOnlyFile>> owned_;
  std::vector<platform::ReadOnlyFile*> files_;
  std::vector<SetFile> layout_;
  ReadAtFunction reads_;
};

}  // namespace marvetta
