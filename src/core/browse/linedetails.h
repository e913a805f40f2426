// One line of a log file in full, for the details pane: where it starts,
// how long it is, and its text up to kMaxDetailBytes, read from the line
// index's nearest checkpoint as rows are (see rangereader.h).
//
// The line is what its row is (the LF that ends it and a CR right before
// that LF are not part of it; bytes or UTF-16 units as the index counts
// them) without the row's cut at 64 KiB: its text is decoded as the row's
// is (rowtext.h), up to kMaxDetailBytes, and its length counts every
// character of the whole line, which costs one pass over the line. A file
// that no longer matches its index is refused as the range reader refuses
// it (IndexOutdated). Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/browse/lineindex.h"
#include "core/source/readat.h"

namespace marvetta {

// The most bytes of a line whose text is read (1 MiB).
inline constexpr std::size_t kMaxDetailBytes = std::size_t{1} << 20;

struct LineDetails {
  std::int64_t line = 0;         // its number, from 0
  std::uint64_t offset = 0;      // where it starts, in bytes from the file's start
  std::uint64_t characters = 0;  // its length in characters (code points)
  std::u16string text;           // its first kMaxDetailBytes bytes, as characters
  bool cut = false;              // the line goes on after `text`
};

// Line `line` of the file behind `read`; nothing when the index or the file
// has no such line. Reads of `read_size` bytes. A failed read throws, and
// so does a checkpoint whose line feed is gone (IndexOutdated).
std::optional<LineDetails> ReadLineDetails(const ReadAtFunction& read, const LineIndex& index,
                                           std::int64_t line,
                                           std::size_t read_size = std::size_t{1} << 20);

// The same over the file at `path` (or a set's files), opened for this
// call only (OpenLog; its error when a file cannot be opened any more).
std::optional<LineDetails> ReadLineDetails(const LogPaths& path, const LineIndex& index,
                                           std::int64_t line);

}  // namespace marvetta
