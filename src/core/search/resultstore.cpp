#include "core/search/resultstore.h"

#include <algorithm>
#include <optional>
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

namespace {

// Writes the lines into `file` and closes it. Throws std::runtime_error
// "Stream write error" when writing fails.
void WriteLines(const ResultStore& lines, platform::NewFile& file) {
  // Written in pieces of about 1 MiB, so the text is never held twice.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece;
  piece.reserve(kPiece + 16);
  auto flush = [&] {
    file.Write(piece.data(), piece.size());
    piece.clear();
  };
  try {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The system code page is UTF-8 here, which holds every character
      // but a lone surrogate.
      const std::string_view line = lines.line(i);
      if (line.size() >= kPiece && line.find('\xED') == std::string_view::npos) {
        flush();
        file.Write(line.data(), line.size());
      } else {
        AppendUtf8Line(line, piece);
      }
      piece.append("\r\n");
      if (piece.size() >= kPiece) flush();
    }
    flush();
    file.Close();
  } catch (const platform::SystemError&) {
    throw std::runtime_error("Stream write error");
  }
}

// A file of a new name beside `path`, or nothing when none can be made
// there (a folder one may not add to). Its name is set in `name`.
std::optional<platform::NewFile> CreateBeside(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = path + ".saving" + (attempt == 0 ? std::string() : std::to_string(attempt));
    try {
      return platform::NewFile::CreateNew(name);
    } catch (const platform::SystemError&) {
      if (!platform::StatusOf(name)) return std::nullopt;  // not a name clash
    }
  }
  return std::nullopt;
}

}  // namespace

void WriteResultsFile(const ResultStore& lines, const std::string& path) {
  // A regular file, or a new one, is written under a name of its own and
  // takes the chosen name only when complete, so a failure never leaves a
  // half-written file there. Anything else (a device, a link), or a folder
  // that takes no new name, is written in place.
  std::string temporary;
  std::optional<platform::NewFile> beside;
  if (!platform::StatusOf(path) || platform::IsRegularFile(path))
    beside = CreateBeside(path, temporary);
  if (!beside) {
    platform::NewFile file = [&path] {
      try {
        return platform::NewFile::Create(path);
      } catch (const platform::SystemError& e) {
        throw std::runtime_error("Cannot create file \"" + path + "\". " + e.what());
      }
    }();
    return WriteLines(lines, file);
  }
  try {
    WriteLines(lines, *beside);
    platform::ReplaceFile(temporary, path);
  } catch (const platform::SystemError& e) {
    platform::RemoveFile(temporary);
    throw std::runtime_error("Cannot create file \"" + path + "\". " + e.what());
  } catch (...) {
    platform::RemoveFile(temporary);
    throw;
  }
}

}  // namespace marvetta
