#include "core/search/resultstore.h"

#include <algorithm>
#include <stdexcept>

#include "core/text/encoding.h"
#include "platform/platform.h"

namespace marvetta {

const ResultStore::Chunk& ResultStore::ChunkOf(std::uint64_t offset) const {
  // The last chunk whose base is at or before the offset.
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                [](std::uint64_t o, const Chunk& c) { return o < c.base; });
  return *(after - 1);
}

std::string_view ResultStore::line(std::size_t i) const {
  const std::uint64_t start = starts_[i];
  const Chunk& chunk = ChunkOf(start);
  std::uint64_t end = chunk.base + chunk.used;
  if (i + 1 < starts_.size()) end = std::min(end, starts_[i + 1]);
  return {chunk.bytes.get() + (start - chunk.base), static_cast<std::size_t>(end - start)};
}

std::u16string ResultStore::line_utf16(std::size_t i) const { return Wtf8ToUtf16(line(i)); }

char* ResultStore::Reserve(std::size_t length, std::int64_t file_line) {
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < length) {
    Chunk chunk;
    chunk.base = chunks_.empty() ? 0 : chunks_.back().base + chunks_.back().capacity;
    chunk.capacity = std::max(length, kChunkSize);
    chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    platform::AdviseLargePages(chunk.bytes.get(), chunk.capacity);
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  // Both entries or neither: a line number without its line would shift
  // every later number.
  file_lines_.push_back(file_line);
  try {
    starts_.push_back(chunk.base + chunk.used);
  } catch (...) {
    file_lines_.pop_back();
    throw;
  }
  char* to = chunk.bytes.get() + chunk.used;
  chunk.used += length;
  text_bytes_ += length;
  return to;
}

void ResultStore::append_utf8(std::string_view bytes, std::int64_t file_line) {
  char* to = Reserve(bytes.size(), file_line);
  std::copy(bytes.begin(), bytes.end(), to);
}

void ResultStore::append(std::u16string_view text, std::int64_t file_line) {
  scratch_.clear();
  AppendWtf8(text, scratch_);
  append_utf8(scratch_, file_line);
}

void ResultStore::append_all(ResultStore&& other, std::int64_t line_shift) {
  // Past the end of this store's logical space, so bases keep rising and
  // this store's last line still ends at its chunk's used end.
  const std::uint64_t shift = chunks_.empty() ? 0 : chunks_.back().base + chunks_.back().capacity;
  const std::size_t old_size = starts_.size();
  try {
    for (std::uint64_t start : other.starts_) starts_.push_back(start + shift);
    for (std::int64_t line : other.file_lines_) file_lines_.push_back(line + line_shift);
    chunks_.reserve(chunks_.size() + other.chunks_.size());
  } catch (...) {
    // Out of memory: this store stays as it was.
    starts_.resize(old_size);
    file_lines_.resize(old_size);
    throw;
  }
  for (Chunk& chunk : other.chunks_) {
    chunk.base += shift;
    chunks_.push_back(std::move(chunk));
  }
  text_bytes_ += other.text_bytes_;
  other.clear();
}

void ResultStore::clear() {
  chunks_.clear();
  starts_.clear();
  file_lines_.clear();
  text_bytes_ = 0;
  scratch_.clear();
  scratch_.shrink_to_fit();
}

void AppendUtf8Line(std::string_view line, std::string& out) {
  // A surrogate's three-byte form is ED A0..BF xx; no well-formed sequence
  // has ED followed by A0 or more.
  std::size_t from = 0;
  for (std::size_t at = line.find('\xED'); at != std::string_view::npos;
       at = line.find('\xED', at + 1)) {
    if (at + 2 < line.size() && static_cast<unsigned char>(line[at + 1]) >= 0xA0) {
      out.append(line.substr(from, at - from));
      out.append("\xEF\xBF\xBD");
      from = at + 3;
      at += 2;
    }
  }
  out.append(line.substr(from));
}

}  // namespace marvetta
