#include "core/browse/rangereader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/browse/logfile.h"
#include "core/browse/rowtext.h"
#include "core/text/newlines.h"

namespace marvetta {

void VisitRows(const ReadAtFunction& file_reads, const LineIndex& index, std::int64_t first,
               std::int64_t last, const RowVisitor& visit, std::size_t read_size,
               LongLines long_lines) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, index.line_count() - 1);
  if (first > last) return;
  const ReadAtFunction read = TextReads(file_reads, index);

  // Reads, positions and line lengths are in whole units from the first
  // line's start.
  const LineEncoding encoding = index.encoding();
  const std::size_t unit = UnitSize(encoding);
  read_size = std::max(unit, read_size - read_size % unit);
  auto buffer = std::make_unique_for_overwrite<char[]>(read_size);
  std::size_t at = 0, held = 0;  // the unread bytes are buffer[at, held)
  std::uint64_t position = index.checkpoints().front().offset;  // where the next read starts
  std::int64_t line = 0;                                        // the line buffer[at] belongs to
  bool any_byte = false;                                        // a unit was read, so `line` exists
  std::int64_t skip_to = first;                                 // lines before it are passed over

  // Moves to the checkpoint of `target` when it lies ahead. The reading
  // restarts at the LF before it, so that line's existence is proved, and a
  // file rewritten there is caught by the LF's absence.
  bool expect_lf = false;  // the next unit read must be the LF of a jump
  auto jump_toward = [&](std::int64_t target) {
    Checkpoint checkpoint = index.CheckpointBefore(target);
    if (checkpoint.line <= line) return;
    line = checkpoint.line - 1;
    position = checkpoint.offset - unit;
    at = held = 0;
    expect_lf = true;
  };

  // The bytes of a row kept: one unit past the cut, so that a cut is seen.
  const std::size_t kept_bytes = long_lines == LongLines::kCut ? kMaxRowBytes + unit : SIZE_MAX;
  std::string row;        // the first kept_bytes of `line`
  bool overflow = false;  // `line` has more bytes than `row` holds
  auto emit = [&](bool ended_by_lf) {
    if (ended_by_lf && !overflow && row.size() >= unit &&
        IsCarriageReturn(encoding, row.data() + row.size() - unit))
      row.resize(row.size() - unit);
    const bool cut = overflow || (long_lines == LongLines::kCut && row.size() > kMaxRowBytes);
    std::u16string text = RowText(encoding, row, cut);
    visit(text);
    row.clear();
    overflow = false;
  };

  jump_toward(first);
  for (;;) {
    if (at == held) {
      at = 0;
      held = std::min(read(position, buffer.get(), read_size), read_size);
      held -= held % unit;  // an odd last byte is part of no line
      if (held == 0) break;
      if (expect_lf && !FindNthLineEnd(encoding, buffer.get(), unit, 1).found)
        throw IndexOutdated();
      expect_lf = false;
      position += held;
      any_byte = true;
    }
    const char* data = buffer.get() + at;
    const std::size_t size = held - at;

    if (line < skip_to) {
      NewlineSearch hit =
          FindNthLineEnd(encoding, data, size, static_cast<std::uint64_t>(skip_to - line));
      line += static_cast<std::int64_t>(hit.seen);
      at += hit.found ? hit.offset + unit : size;
      continue;
    }

    const NewlineSearch lf = FindNthLineEnd(encoding, data, size, 1);
    const std::size_t length = lf.offset;
    const std::size_t room = kept_bytes - row.size();
    row.append(data, std::min(length, room));
    overflow = overflow || length > room;
    at += lf.found ? length + unit : length;
    if (lf.found) {
      emit(true);
      if (line == last) return;
      ++line;
      skip_to = line;
    } else if (overflow) {
      // A giant line: show its start and go on after its end.
      emit(false);
      if (line == last) return;
      skip_to = line + 1;
      jump_toward(skip_to);
    }
  }
  // The end of the file: the line in progress is its last one.
  if (any_byte && line >= skip_to && line <= last) emit(false);
}

std::optional<std::uint64_t> LineOffset(const ReadAtFunction& file_reads, const LineIndex& index,
                                        std::int64_t line) {
  if (line < 0 || line >= index.line_count()) return std::nullopt;
  const ReadAtFunction read = TextReads(file_reads, index);
  const Checkpoint checkpoint = index.CheckpointBefore(line);
  auto to_pass = static_cast<std::uint64_t>(line - checkpoint.line);
  // Line feeds in the index's units: in UTF-16 a 0x0A byte may be half of
  // any character.
  const LineEncoding encoding = index.encoding();
  const std::size_t unit = UnitSize(encoding);
  std::uint64_t position = checkpoint.offset;
  std::vector<char> buffer(std::size_t{1} << 16);
  while (to_pass > 0) {
    const std::size_t got = read(position, buffer.data(), buffer.size()) / unit * unit;
    if (got == 0) return std::nullopt;
    const NewlineSearch hit = FindNthLineEnd(encoding, buffer.data(), got, to_pass);
    if (hit.found) return position + hit.offset + unit;
    to_pass -= hit.seen;
    position += got;
  }
  return position;
}

std::vector<std::u16string> ReadRows(const ReadAtFunction& read, const LineIndex& index,
                                     std::int64_t first, std::int64_t last, std::size_t read_size,
                                     LongLines long_lines) {
  std::vector<std::u16string> rows;
  VisitRows(
      read, index, first, last, [&rows](std::u16string& text) { rows.push_back(std::move(text)); },
      read_size, long_lines);
  return rows;
}

std::vector<std::u16string> ReadRows(const LogPaths& path, const LineIndex& index,
                                     std::int64_t first, std::int64_t last, LongLines long_lines) {
  const LogFiles file = OpenLog(path);
  const platform::FileStatus status = file.Status();
  if ((index.file_id() && *index.file_id() != status.id) || status.size < index.file_bytes())
    throw IndexOutdated();
  return ReadRows(ReadsOf(file), index, first, last, std::size_t{1} << 16, long_lines);
}

}  // namespace marvetta
