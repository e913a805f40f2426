// TLineReader: reads a file line by line, decoding it block by block with
// one of the decoders of encoding.h. It is the search's reader, written to
// be followed step by step: the fast search paths must give exactly the
// lines, and exactly the failures, that it gives.
//
// One block (a "fill"):
//   1. Read up to kBlockSize (4096) bytes. A read that returns nothing, or
//      fails, marks the file exhausted: a read error counts as its end.
//   2. First fill only: when the bytes begin with the decoder's own
//      byte-order mark, the mark is left out of the decoding. A mark of
//      another encoding is text.
//   3. Unless the file is exhausted, end the block where the decoder's
//      BlockEnd says (computed over the bytes as read, mark included); the
//      bytes after it are read again with the next block. When BlockEnd says
//      the whole block is one unfinished piece (0), more bytes are read and
//      added first, until it names an end or the file has no more bytes:
//      a character or a UTF-7 run that a block edge cuts is decoded whole.
//   4. Decode the block. A rejected block makes the fill throw
//      RejectedBlockError; its bytes stay consumed and the buffered text is
//      unchanged, so the block's text is lost.
//   5. While the decoded text, encoded again, does not take as many bytes as
//      were decoded: read one more byte, add it to the block and decode it
//      again (step 4's rejection applies), until the counts agree, the file
//      has no more bytes, or the decoder's ExtraByteLimit is reached. (This
//      completes an odd UTF-16 block; at the end of the file the odd byte is
//      dropped.) Then the end is checked again as in step 3, so the added
//      bytes cut nothing in two either.
//   6. Append the text to the buffered text.
//
// Lines (NextLine): a line ends at LF, at CR LF, or at a CR not followed by
// LF. The reader keeps the character after the current one buffered while
// the file has more, so a CR LF split by a block edge is one break. A break
// at the very end adds no empty line; a last line without a break is still a
// line; an empty file has no line; a file that is only the mark has one
// empty line; "a" CR CR LF "b" is "a", "", "b". When a fill inside NextLine
// throws, the text scanned so far stays buffered: the line that runs across
// a rejected block comes out later as its text before the block joined to
// its text after it.
//
// Line numbers (LineNumber): the file line, counted from 0 as the list
// counts them, on which the next line begins: one more for each line handed
// out that ended with LF or CR LF (a lone CR does not count), plus the line
// feed bytes of rejected blocks. Such a block lies before the next line when
// nothing was buffered as it was read, and otherwise inside the line being
// scanned, whose number it then does not change: its line feeds are counted
// once that line has been handed out.
//
// It reads the file's bytes as source/logbytes.h gives them: a compressed
// file's text. Owns the file it opened, or reads one its caller opened and
// keeps open; move-only; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/source/logbytes.h"
#include "core/text/encoding.h"
#include "platform/platform.h"

namespace marvetta {

// A block the decoder rejected (fill step 4).
class RejectedBlockError : public std::runtime_error {
 public:
  RejectedBlockError() : std::runtime_error("Encoding mismatch") {}
};

class TLineReader {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  // Opens the file for reading only. Throws platform::SystemError when it
  // cannot be opened. `decoder` must outlive the reader.
  TLineReader(const std::string& path, const Decoder& decoder);

  // Reads a file the caller opened, from its first byte (the file's own
  // position is not used); `file` and `decoder` must outlive the reader.
  TLineReader(const LogFiles& file, const Decoder& decoder);

  // Reads the stretch [begin, end) of a file the caller opened as if those
  // bytes were a file of their own, but for the decoder's mark, which only
  // the file's first byte may begin (so it is looked for only when `begin`
  // is 0). Lines are numbered from the stretch's start.
  TLineReader(const LogFiles& file, const Decoder& decoder, std::uint64_t begin,
              std::uint64_t end);

  TLineReader(TLineReader&&) noexcept = default;
  TLineReader& operator=(TLineReader&&) noexcept = default;

  // True when no decoded text is buffered and the file is exhausted. With
  // nothing buffered and the file not yet known to be exhausted it fills
  // one block first, so it can throw RejectedBlockError.
  bool AtEndOfData();

  // The next line without its terminator, into `line`, which is emptied
  // first: a call that throws (RejectedBlockError from a fill) leaves it
  // empty.
  void NextLine(std::u16string& line);

  // The file line, from 0, on which the line the next NextLine hands out
  // begins (also when that call fails: its empty line has this number).
  std::int64_t LineNumber() const { return line_feeds_; }

  // Closes the file and drops the buffered text.
  void Close();

  // Bytes of the file read so far, and the file's size when the reader
  // began (0 when it cannot be told): how far a search has come.
  std::uint64_t position() const { return position_; }
  std::uint64_t FileSize() const;

 private:
  // One fill; a rejected block's line feeds are counted (see LineNumber).
  void Fill();
  void FillBlock();
  // Reads up to `size` more bytes onto the end of block_; a failed read
  // counts as no bytes. Returns how many were added.
  std::size_t ReadMore(std::size_t size);
  // Ends block_ where the decoder's BlockEnd says (fill step 3), never
  // inside the first `skip` bytes (the mark); the bytes cut off are read
  // again by the next fill. Returns true when it cut something.
  bool CutAtBlockEnd(std::size_t skip);
  // Decodes block_ after the mark into text; throws RejectedBlockError.
  void DecodeBlock(std::size_t skip, std::u16string& text) const;
  std::size_t Buffered() const { return text_.size() - head_; }

  std::unique_ptr<platform::ReadOnlyFile> owned_;  // a file the reader opened
  const Decoder* decoder_;
  LogBytes bytes_;  // the file's bytes, or its text when compressed
  bool open_ = true;
  std::u16string text_;  // buffered text: text_[head_..] not yet handed out
  std::size_t head_ = 0;
  std::string block_;           // the bytes of the current fill
  std::uint64_t position_ = 0;  // file offset of the next byte to read
  bool exhausted_ = false;
  bool mark_pending_ = true;
  std::int64_t line_feeds_ = 0;     // line feeds before the next line
  std::int64_t pending_feeds_ = 0;  // those of rejected blocks inside the current line
};

}  // namespace marvetta
