// ResultStore: the lines a search found, in file order, each without its
// line terminator, each with the number of the file line it came from.
// Built for millions of lines: the text of all lines lives in a few large
// chunks (never one heap string per line, never a doubling copy of one huge
// buffer), plus one 64-bit offset and one 64-bit line number per line.
//
// A line's number counts the file's lines as the list shows them: from 0,
// one more after every line feed (a lone CR does not start a new one). See
// search.h for how a search gives it.
//
// Lines are kept as WTF-8: UTF-8, but a lone UTF-16 surrogate (which the
// UTF-16 and UTF-7 decoders may produce) is kept as its own three-byte form,
// so line_utf16(i) gives back exactly the code units that were appended.
//
// Layout: chunks of kChunkSize bytes, filled front to back; a line never
// straddles two chunks (a line that does not fit in what is left of the
// current chunk starts the next one; a line longer than kChunkSize gets a
// chunk of its own size). Every chunk has a base in one logical byte space;
// a line's start is a logical offset, its end the next line's start or the
// used end of its chunk, whichever is smaller.
//
// Move-only. Not for concurrent use while it is being appended to; reading
// from several threads is safe once appending has stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marvetta {

class ResultStore {
 public:
  static constexpr std::size_t kChunkSize = std::size_t{4} << 20;

  ResultStore() = default;
  ResultStore(ResultStore&&) noexcept = default;
  ResultStore& operator=(ResultStore&&) noexcept = default;
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }

  // Line i (i < size()) as WTF-8 bytes. The view stays valid while the store
  // lives and is not cleared or moved from; appending does not move text.
  std::string_view line(std::size_t i) const;

  // Line i as the UTF-16 code units that were appended.
  std::u16string line_utf16(std::size_t i) const;

  // The number of the file line that line i came from, from 0.
  std::int64_t file_line(std::size_t i) const { return file_lines_[i]; }

  // Adds a line at the end, found on file line `file_line`. Throws
  // std::bad_alloc when memory runs out; the store then holds the lines
  // before it.
  void append(std::u16string_view text, std::int64_t file_line);

  // Adds a line given as bytes that are already well-formed UTF-8 (or
  // WTF-8); they are stored as they are.
  void append_utf8(std::string_view bytes, std::int64_t file_line);

  // Moves every line of `other` to the end, without copying its text (its
  // chunks join this store's), adding `line_shift` to their line numbers;
  // `other` is left empty. Parts of a file searched side by side are joined
  // this way, each part having counted its lines from its own start.
  void append_all(ResultStore&& other, std::int64_t line_shift = 0);

  void clear();

  // Bytes of line text held (terminators are not stored).
  std::uint64_t text_bytes() const { return text_bytes_; }

 private:
  struct Chunk {
    std::uint64_t base = 0;  // logical offset of its first byte
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::unique_ptr<char[]> bytes;
  };

  // Room for `length` bytes of one line found on `file_line`; returns where
  // to write them.
  char* Reserve(std::size_t length, std::int64_t file_line);
  const Chunk& ChunkOf(std::uint64_t offset) const;

  std::vector<Chunk> chunks_;
  std::deque<std::uint64_t> starts_;     // logical start of every line
  std::deque<std::int64_t> file_lines_;  // the file line of every line
  std::uint64_t text_bytes_ = 0;
  std::string scratch_;  // conversion buffer for append(u16string_view)
};

// Adds a stored line's bytes to `out` as well-formed UTF-8: the three-byte
// form of a lone surrogate becomes U+FFFD.
void AppendUtf8Line(std::string_view line, std::string& out);

}  // namespace marvetta
