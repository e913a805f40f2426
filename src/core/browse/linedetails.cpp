#include "core/browse/linedetails.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/browse/rowtext.h"

namespace marvetta {

std::optional<LineDetails> ReadLineDetails(const ReadAtFunction& file_reads, const LineIndex& index,
                                           std::int64_t line, std::size_t read_size) {
  if (line < 0 || line >= index.line_count()) return std::nullopt;
  const ReadAtFunction read = TextReads(file_reads, index);
  const LineEncoding encoding = index.encoding();
  const std::size_t unit = UnitSize(encoding);
  read_size = std::max(unit, read_size - read_size % unit);
  auto buffer = std::make_unique_for_overwrite<char[]>(read_size);
  const Checkpoint checkpoint = index.CheckpointBefore(line);
  if (!CheckpointHolds(read, index, checkpoint)) throw IndexOutdated();
  std::uint64_t position = checkpoint.offset;  // where buffer[0] lies in the file
  std::size_t held = 0, at = 0;                // the unread bytes are buffer[at, held)
  auto refill = [&] {
    position += held;
    held = std::min(read(position, buffer.get(), read_size), read_size);
    held -= held % unit;  // an odd last byte is part of no line
    at = 0;
    return held > 0;
  };

  // Pass over the lines before it, from the checkpoint.
  for (std::int64_t before = line - checkpoint.line; before > 0;) {
    if (!refill()) return std::nullopt;
    const NewlineSearch hit =
        FindNthLineEnd(encoding, buffer.get(), held, static_cast<std::uint64_t>(before));
    before -= static_cast<std::int64_t>(hit.seen);
    at = hit.found ? hit.offset + unit : held;
  }
  if (at == held && !refill()) {
    // The file ends where the line starts: an empty last line, unless the
    // file now ends before its first line.
    if (line == 0) return std::nullopt;
    return LineDetails{line, position, 0, {}, false};
  }

  LineDetails details;
  details.line = line;
  details.offset = position + at;
  std::string bytes;  // the first kMaxDetailBytes bytes and one unit more
  std::uint64_t length = 0;
  bool ends_in_cr = false, ended_by_lf = false;
  LineCharacterCounter counter(encoding);
  do {
    const char* data = buffer.get() + at;
    const NewlineSearch lf = FindNthLineEnd(encoding, data, held - at, 1);
    const std::size_t size = lf.offset;
    bytes.append(data, std::min(size, kMaxDetailBytes + unit - bytes.size()));
    counter.Add(std::string_view(data, size));
    length += size;
    if (size > 0) ends_in_cr = IsCarriageReturn(encoding, data + size - unit);
    ended_by_lf = lf.found;
  } while (!ended_by_lf && refill());

  details.characters = counter.Finish();
  if (ended_by_lf && ends_in_cr) {
    length -= unit;
    --details.characters;
  }
  details.cut = length > kMaxDetailBytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxDetailBytes)));
  details.text = LineText(encoding, bytes, details.cut);
  return details;
}

std::optional<LineDetails> ReadLineDetails(const LogPaths& path, const LineIndex& index,
                                           std::int64_t line) {
  const LogFiles files = OpenLog(path);
  if (index.file_id() && *index.file_id() != files.Status().id) throw IndexOutdated();
  return ReadLineDetails(ReadsOf(files), index, line);
}

}  // namespace marvetta
