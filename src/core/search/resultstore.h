// ResultStore: the lines a search found, in file order, each without its
// line terminator, each with the number of the file line it came from.
// Built for millions of lines: a search that finds every line of a large
// log keeps well under the log's size, however the log changes afterwards.
//
// A line's number counts the file's lines as the list shows them: from 0,
// one more after every line feed (a lone CR does not start a new one). See
// search.h for how a search gives it.
//
// Lines are kept as WTF-8: UTF-8, but a lone UTF-16 surrogate (which the
// UTF-16 and UTF-7 decoders may produce) is kept as its own three-byte form,
// so line_utf16(i) gives back exactly the code units that were appended.
//
// Layout: lines are gathered into blocks of about kBlockBytes of text, or
// of kBlockLines lines when they are short (empty lines fill no block by
// their bytes: a block of millions would be read back whole for each). A
// block holds its lines' text, then each line's length and the step from
// the file line before it (LEB128 numbers); once full it is compressed with
// LZ4 on its own, so that any line is read back by decompressing one block.
// The block still being filled stays plain. Reading keeps the last block
// decompressed, so that neighbouring lines (the rows on screen, every line
// in turn) cost one decompression per block.
//
// Lines found thick and fast whose text is the file's own bytes may instead
// be kept as their places in the file (append_placed): a block then holds
// each line's start and length, and a check of the file's bytes it spans.
// Such a block is read back from the file, which the store keeps open, and
// costs a few bytes a line however long the lines are; such a block too
// holds at most kBlockLines lines. KeepText, run soon
// after the search, turns those blocks into kept text, so that what was
// found stays what it was when the file is later rewritten. Until then, a
// block whose bytes no longer pass the check reads back as empty lines.
//
// Move-only. Not for concurrent use while it is being appended to; reading
// from several threads is safe once appending has stopped, and so is
// KeepText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace marvetta {

class ResultStore {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
  static constexpr std::size_t kBlockLines = std::size_t{16} << 10;

  // A line among bytes of the file: its text is bytes [start, start +
  // length) of them, and it was found on file line `file_line`.
  struct Placed {
    std::size_t start = 0;
    std::size_t length = 0;
    std::int64_t file_line = 0;
  };

  ResultStore() = default;
  ResultStore(ResultStore&& other) noexcept;
  ResultStore& operator=(ResultStore&& other) noexcept;
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  std::size_t size() const { return sealed_lines_ + open_.ends.size(); }
  bool empty() const { return size() == 0; }

  // Line i (i < size()) as WTF-8 bytes.
  std::string line(std::size_t i) const;

  // Line i as the UTF-16 code units that were appended.
  std::u16string line_utf16(std::size_t i) const;

  // The number of the file line that line i came from, from 0.
  std::int64_t file_line(std::size_t i) const;

  // Adds a line at the end, found on file line `file_line`. Throws
  // std::bad_alloc when memory runs out; the store then holds the lines
  // before it.
  void append(std::u16string_view text, std::int64_t file_line);

  // Adds a line given as bytes that are already well-formed UTF-8 (or
  // WTF-8); they are stored as they are.
  void append_utf8(std::string_view bytes, std::int64_t file_line);

  // Adds `lines`, in order, found among `bytes`, which `file` holds at
  // `offset`: kept as their places in `file`, which stays open while any
  // is. Every line of a store placed in a file is placed in that same one.
  // Throws std::bad_alloc when memory runs out; the store is then as it was.
  void append_placed(std::shared_ptr<platform::ReadOnlyFile> file, std::string_view bytes,
                     std::uint64_t offset, std::span<const Placed> lines);

  // Whether any line is kept as its place in the file.
  bool has_places() const;

  // Reads every line kept as its place in the file back and keeps its text
  // instead, on every core, until done or `stop` is requested. Returns how
  // many lines read back empty, their bytes having changed in the file
  // meanwhile.
  std::uint64_t KeepText(const std::stop_token& stop = {});

  // Moves every line of `other` to the end, without copying its blocks,
  // adding `line_shift` to their line numbers; `other` is left empty. Parts
  // of a file searched side by side are joined this way, each part having
  // counted its lines from its own start.
  void append_all(ResultStore&& other, std::int64_t line_shift = 0);

  void clear();

  // Keeps the first `count` lines and drops the rest (nothing when it holds
  // no more). The block the cut falls in is made plain again: a placed one
  // is read back from the file (as empty lines when its bytes changed).
  // Throws std::bad_alloc when memory runs out; the store is then as it was.
  void truncate(std::size_t count);

  // Bytes of line text held (terminators are not stored).
  std::uint64_t text_bytes() const { return text_bytes_; }

  // Bytes the lines take in memory: the blocks, compressed or not, and the
  // plain lines of the block being filled and of the block last read back.
  std::uint64_t stored_bytes() const;

 private:
  // The lines of one block, plain.
  struct Lines {
    std::string text;
    std::vector<std::size_t> ends;         // where each line's text ends
    std::vector<std::int64_t> file_lines;  // the file line of each
    void clear();
    std::uint64_t bytes() const;  // text and numbers, as held
  };

  // A full block, compressed unless that gained nothing; or lines placed in
  // the file, whose bytes are then their lengths and places.
  struct Block {
    std::uint64_t first = 0;           // the store's index of its first line
    std::int64_t first_file_line = 0;  // the file line of its first line
    std::size_t count = 0;             // lines
    std::size_t text_size = 0;         // bytes of line text, before the numbers
    std::size_t plain_size = 0;        // text and numbers
    std::size_t stored_size = 0;       // == plain_size when not compressed
    std::unique_ptr<char[]> bytes;
    // Placed lines: the file's bytes from the first line's start to the
    // last one's end, and their check.
    bool placed = false;
    std::uint64_t file_offset = 0;
    std::size_t span_size = 0;
    std::uint64_t check = 0;
  };

  // The block last read back: reading takes turns on it.
  struct ReadCache {
    ReadCache() = default;
    ReadCache(ReadCache&&) noexcept {}
    ReadCache& operator=(ReadCache&&) noexcept;
    std::mutex turn;
    std::size_t block = SIZE_MAX;  // index in blocks_; SIZE_MAX: none
    Lines lines;
  };

  // Compresses the open block into blocks_ and starts a new one; the store
  // is unchanged when memory runs out.
  void Seal();
  // The block of `lines`, kept as text, the first of them being the
  // store's line `first`; `lines` is left as it was.
  static Block Pack(Lines& lines, std::uint64_t first);
  // The block of `lines`, placed among `bytes`, which the file holds at
  // `offset`, the first of them being the store's line `first`.
  static Block Place(std::string_view bytes, std::uint64_t offset, std::span<const Placed> lines,
                     std::uint64_t first);
  // Calls `read(lines, k)` with the plain lines of the block holding line
  // i, k being i's place among them, under the cache's turn.
  template <typename Read>
  auto WithLine(std::size_t i, Read read) const;
  void Unpack(const Block& block, Lines& lines) const;
  // The lines of a placed block, read from the file; false (and empty
  // lines) when its bytes are not those found.
  bool ReadPlaced(const Block& block, Lines& lines) const;

  std::vector<Block> blocks_;
  std::size_t sealed_lines_ = 0;  // lines in blocks_
  Lines open_;                    // the block being filled
  std::uint64_t text_bytes_ = 0;
  std::string scratch_;                           // conversion buffer for append(u16string_view)
  std::shared_ptr<platform::ReadOnlyFile> file_;  // where placed lines are
  mutable ReadCache cache_;
};

// Adds a stored line's bytes to `out` as well-formed UTF-8: the three-byte
// form of a lone surrogate becomes U+FFFD.
void AppendUtf8Line(std::string_view line, std::string& out);

}  // namespace marvetta
