// The checkpoints of a compressed file: places in its text from which the
// text can be decompressed again without decompressing what comes before,
// recorded while one pass decompresses the file from its start
// (ArchiveScan), so that any stretch of the text is read later by
// decompressing from the nearest checkpoint at or before it only
// (archivereads.h).
//
// What a checkpoint holds, and why it is enough to take up there:
//   - input, output: how many bytes of the compressed file and of the text
//     come before the place. A decoder taking up there reads the file on
//     from `input` and makes the text on from `output`.
//   - At the start of a member (a gzip member, a zstd frame, an xz or bzip2
//     stream; `inside` false) nothing else: a member refers to nothing
//     before it, so a fresh decoder starts there.
//   - Inside a gzip member (`inside` true), between two deflate blocks: a
//     block may refer back up to 32 KiB into the text before it, and may
//     begin in the middle of a byte. So the checkpoint keeps `bits`, how
//     many bits of the byte before `input` belong to the next block (0 to
//     7), that byte itself (`last_byte`), and `window`, the 32 KiB of text
//     before the place (less near the file's start). zlib takes up with
//     inflatePrime(bits, last_byte >> (8 - bits)) and
//     inflateSetDictionary(window), decoding raw deflate from there; the
//     member's trailer is skipped then, since the pass checked it.
//   - Inside a member made of parts that refer to nothing before them (an
//     xz block, a bzip2 block), at a part's start: the same `bits` and
//     `last_byte`, and in `window` only what the decoder needs of the
//     member's header and of its parts before (bzip2: the block size and
//     the combined CRC so far; ArchiveDecoder::ResumeState).
// The window is kept compressed with LZ4 (window_size is its size before
// that): at one checkpoint per 4 MiB of text (ArchiveScanOptions), the
// checkpoints of a log take well under 1% of its text (about 0.2% for
// ordinary logs, whose windows LZ4 shrinks three to five times).
// Checkpoints that keep no text (member starts, parts' starts) are taken
// sixteen times as often. The file's start is always the first
// checkpoint; a zstd frame gives none inside it (nor an xz block), so one
// long frame is decompressed from its start to reach a place inside it;
// the pass keeps the last stretch of every text itself (`tail`), where a
// log is looked at most.
//
// The pass also says how the text ended (`end`): whole, cut short where the
// compressed bytes ended (a file still being written, a pass stopped, or a
// truncated archive), or damaged (bad data, a wrong check): the text up to
// there is good and is the text. A pass over a file that grew goes on from
// the last checkpoint (ArchiveScan with `from`); a whole text gets a last
// checkpoint at its end, so that members appended later are read from
// there.
//
// An ArchiveIndex is immutable once made and shared (std::shared_ptr to
// const) by the line index and the readers; safe from any thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/source/compression.h"
#include "core/source/readat.h"

namespace marvetta {

struct ArchiveCheckpoint {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  bool inside = false;
  std::uint8_t bits = 0;
  std::uint8_t last_byte = 0;
  std::uint32_t window_size = 0;
  std::string window;  // LZ4-compressed

  // The window (or decoder state) as it was before compression.
  std::string Window() const;
};

// A stretch of the text itself, kept LZ4-compressed (ArchiveIndex::tail).
struct ArchiveTextPiece {
  std::uint64_t start = 0;  // its text offset
  std::uint32_t size = 0;   // its text's size
  std::string packed;

  std::string Text() const;
};

enum class ArchiveEnd {
  kWhole,    // every member begun has ended
  kCut,      // the compressed bytes read ended inside a member
  kDamaged,  // bad data or a wrong check: the text ends before it
};

class ArchiveIndex {
 public:
  // The index of none of the file yet: its start as the one checkpoint.
  // `resumable` false: made with the fastest decoder, with checkpoints at
  // member starts only (MakeArchiveDecoder), for a pass that reads no rows
  // after it or reads its text in order.
  explicit ArchiveIndex(Compression compression, bool resumable = true)
      : compression_(compression), resumable_(resumable) {
    checkpoints_.emplace_back();
  }

  Compression compression() const { return compression_; }
  // How its decoders are made (MakeArchiveDecoder): the pass's and the
  // readers' alike.
  bool resumable() const { return resumable_; }
  // In increasing order of input and output; the first at the file's start.
  const std::vector<ArchiveCheckpoint>& checkpoints() const { return checkpoints_; }
  // The last checkpoint at or before text offset `output`.
  const ArchiveCheckpoint& CheckpointBefore(std::uint64_t output) const;
  // Compressed bytes read, text bytes made.
  std::uint64_t input() const { return input_; }
  std::uint64_t output() const { return output_; }
  ArchiveEnd end() const { return end_; }
  // The text's last stretch, kept by the pass (ArchiveScanOptions::tail),
  // in order; empty where it kept none.
  const std::vector<ArchiveTextPiece>& tail() const { return tail_; }
  // The piece of the tail that holds text offset `output`; null if none.
  const ArchiveTextPiece* TailPieceAt(std::uint64_t output) const;
  // Bytes the checkpoints take, their windows and the tail included.
  std::uint64_t MemoryBytes() const;

 private:
  friend class ArchiveScan;
  Compression compression_;
  bool resumable_;
  std::vector<ArchiveCheckpoint> checkpoints_;
  std::vector<ArchiveTextPiece> tail_;
  std::uint64_t input_ = 0;
  std::uint64_t output_ = 0;
  ArchiveEnd end_ = ArchiveEnd::kCut;
};

struct ArchiveScanOptions {
  // Text between two checkpoints that keep a window, at least; a sixteenth
  // of it between two that keep none.
  std::uint64_t spacing = std::uint64_t{4} << 20;
  std::size_t read_size = std::size_t{1} << 20;    // compressed bytes asked of each read
  std::size_t piece_size = std::size_t{1} << 20;   // text handed over at once
  std::size_t pieces_ahead = 4;  // pieces made before the reader takes them, at the most
  // The end of the text that a pass read through ReadText keeps: what
  // follows the last checkpoint, and at least `spacing` of it, at most
  // this, and packed in a 200th of the text's size. A long member (a zstd frame, an xz file
  // of one block) is read from its start to reach a place inside it; the
  // end of any log, where it is looked at most, is then at hand at once.
  std::uint64_t tail = std::uint64_t{32} << 20;
  // A pass from the file's start: whether it keeps checkpoints inside
  // members (ArchiveIndex::resumable); one going on keeps its index's way.
  bool resumable = true;
};

// One pass that decompresses a file from a checkpoint on and records the
// checkpoints after it. The decompression runs on a thread of its own, a
// few pieces of text ahead of the reader, so that decompressing and what
// is done with the text (counting, searching) take a core each; memory
// stays at a few pieces whatever the file's size.
//
// The text is taken with ReadText, in increasing order of offset (a read
// may go back into the piece the last one read from, no further). The
// compressed file is read through `read` up to `until`; a read that fails
// or returns nothing ends it there (kCut, unless the text ended whole).
// One reader thread; the destructor stops the pass and waits for it.
class ArchiveScan {
 public:
  // From the file's start (`from` null), or from the last checkpoint of
  // `from` at or before text offset `text_from`, keeping the checkpoints
  // of `from` before it.
  ArchiveScan(ReadAtFunction read, Compression compression,
              std::shared_ptr<const ArchiveIndex> from = nullptr, std::uint64_t text_from = 0,
              std::uint64_t until = UINT64_MAX, const ArchiveScanOptions& options = {});
  ~ArchiveScan();
  ArchiveScan(const ArchiveScan&) = delete;
  ArchiveScan& operator=(const ArchiveScan&) = delete;

  // Up to `size` bytes of text at `offset`; 0 once the text has ended.
  // Throws std::logic_error for an offset before the current piece, and
  // what the pass threw (no memory) once its text is taken.
  std::size_t ReadText(std::uint64_t offset, void* buffer, std::size_t size);

  // A piece of the text as the pass made it.
  struct Piece {
    std::uint64_t start = 0;  // its text offset
    std::vector<char> bytes;
    std::uint64_t input = 0;  // compressed bytes read before its end
  };
  // Instead of ReadText, for a reader that keeps the text rather than
  // copying it out: the next piece, whole, in order; none once the text
  // has ended. Throws as ReadText does. GiveBack returns a piece's bytes
  // for the pass to fill again.
  std::optional<Piece> TakePiece();
  void GiveBack(std::vector<char> bytes);

  // Reads the rest of the text, discarding it, and returns the index.
  std::shared_ptr<const ArchiveIndex> Finish();

 private:
  void Run(ReadAtFunction read, ArchiveCheckpoint from);
  void Hand(Piece&& piece);    // on the pass's thread; false once stopped
  std::vector<char> NewBytes();  // for a piece: bytes given back, or new ones
  // Keeps a piece's bytes for NewBytes, as many as may be ahead. Under mutex_.
  void Spare(std::vector<char>&& bytes);
  std::size_t PiecesAhead() const { return std::max<std::size_t>(options_.pieces_ahead, 1); }
  // A piece the reader is done with: kept for the tail, or its bytes made
  // spare. Under mutex_.
  void Retire(Piece&& piece);
  // The tail of the text from the pieces kept, once the pass has ended.
  void KeepTail();

  ArchiveScanOptions options_;
  std::uint64_t until_;
  std::shared_ptr<ArchiveIndex> index_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> ready_;
  std::vector<std::vector<char>> spare_;  // bytes given back
  // Pieces read that may end the text, in order (see
  // ArchiveScanOptions::tail); of the checkpoints made, the one before the
  // next piece to retire and those after it.
  const bool keeps_tail_;
  std::deque<Piece> kept_;
  std::uint64_t kept_bytes_ = 0;
  std::deque<std::uint64_t> made_checkpoints_;
  bool done_ = false;     // the pass has ended
  bool stopped_ = false;  // the reader wants no more
  std::exception_ptr error_;
  Piece current_;  // the piece the reader reads from
  std::thread thread_;
};

// The text's first bytes (up to `size`), decompressed from the start of
// the file behind `read`; fewer when it has fewer or cannot be read.
std::string FirstTextBytes(const ReadAtFunction& read, Compression compression, std::size_t size);

}  // namespace marvetta
