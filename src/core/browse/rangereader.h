// The range reader: the rows `first` to `last` of a log file, as the list
// shows them, read from the line index's nearest checkpoint instead of from
// the file's start, so the cost of a range does not grow with its position.
//
// Rows are exactly the file's lines (see lineindex.h): row i is line i;
// the LF that ends a line and a CR right before that LF are not part of the
// row; a lone CR stays in its row; empty lines are rows like any other.
// Each row's text is made by RowText (rowtext.h): lenient UTF-8, NUL shown
// as a symbol, a line over 64 KiB cut with a mark. A cut row is not read to
// its end when the index has a checkpoint past it, so giant lines cost no
// more than their first 64 KiB.
//
// The index must come from the same file. When the file has changed since,
// no row is ever handed over under a number that is not its line's: bytes
// added past the index are not read, a file that now ends sooner gives
// fewer rows, and a file rewritten before its end is caught where a read
// starts from a checkpoint whose line feed is gone (IndexOutdated). Over a
// path, another file at that path now, or a file shorter than indexed, is
// refused the same way. Nothing is shared between calls; safe from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/browse/lineindex.h"
#include "core/source/readat.h"

namespace marvetta {

// The file no longer matches the index it is read with: it was replaced or
// rewritten, and must be indexed again before rows are read from it.
class IndexOutdated : public std::runtime_error {
 public:
  IndexOutdated() : std::runtime_error("The file changed after it was indexed") {}
};

// Receives the rows in order, one call per row; it may take the text.
using RowVisitor = std::function<void(std::u16string& text)>;

// Whether a line longer than 64 KiB is cut, as the list shows it, or given
// whole, as Copy takes it (read to its end, however long).
enum class LongLines { kCut, kWhole };

// Hands `visit` the rows from `first` to `last` (inclusive, from 0) that
// exist: none past the index's line count, none past the file's current
// end. Memory stays flat however many rows are visited. Reads of
// `read_size` bytes. A failed read throws; a checkpoint whose line feed is
// gone throws IndexOutdated.
void VisitRows(const ReadAtFunction& read, const LineIndex& index, std::int64_t first,
               std::int64_t last, const RowVisitor& visit,
               std::size_t read_size = std::size_t{1} << 16,
               LongLines long_lines = LongLines::kCut);

// The same rows, collected.
std::vector<std::u16string> ReadRows(const ReadAtFunction& read, const LineIndex& index,
                                     std::int64_t first, std::int64_t last,
                                     std::size_t read_size = std::size_t{1} << 16,
                                     LongLines long_lines = LongLines::kCut);

// The byte offset where line `line` (from 0) begins: its checkpoint's, or
// read on from the checkpoint before it; nullopt when the index or the file
// has no such line. A failed read throws.
std::optional<std::uint64_t> LineOffset(const ReadAtFunction& read, const LineIndex& index,
                                        std::int64_t line);

// The same over the file at `path` (or a set's files), opened for this
// call only (OpenLog; its error when a file cannot be opened any more). Throws IndexOutdated
// when the index remembers another file than the one at `path` now, or
// more bytes than it has.
std::vector<std::u16string> ReadRows(const LogPaths& path, const LineIndex& index,
                                     std::int64_t first, std::int64_t last,
                                     LongLines long_lines = LongLines::kCut);

}  // namespace marvetta
