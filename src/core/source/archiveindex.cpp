/*
 * Decompresses an archive on a background thread and builds the index that later reads start from.
 * Run drives an ArchiveCursor, fills pieces, notes checkpoints and passes the pieces through Hand
 * into the bounded queue ready_; ReadText or TakePiece takes them out on the reader's thread.
 * mutex_ guards the queue, the spare buffers, made_checkpoints_ and the end flags, and changed_
 * wakes either side. The pass writes the index without that lock, so Finish touches it only after
 * joining the thread. FirstTextBytes uses a cursor directly, with no thread.
 */
#include "core/source/archiveindex.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>

#include "core/source/archivecursor.h"

namespace marvetta {
namespace {

std::string Pack(std::string_view text) {
  std::string packed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(text.size()))),
                     '\0');
  const int size = LZ4_compress_default(text.data(), packed.data(), static_cast<int>(text.size()),
                                        static_cast<int>(packed.size()));
  packed.resize(static_cast<std::size_t>(size));
  // MemoryBytes counts capacities, so the slack left from the worst-case bound is given up here.
  packed.shrink_to_fit();
  return packed;
}

// `size` must be the exact size before packing: LZ4 reports bad data as a negative number, and a
// shorter result is refused as well.
std::string Unpack(const std::string& packed, std::size_t size) {
  std::string text(size, '\0');
  const int made = LZ4_decompress_safe(packed.data(), text.data(), static_cast<int>(packed.size()),
                                       static_cast<int>(text.size()));
  if (made != static_cast<int>(size)) throw std::runtime_error("A checkpoint is damaged");
  return text;
}

// The last kDeflateWindow bytes of `before` followed by `now`.
std::string LastWindow(std::string_view before, std::string_view now) {
  // The newer text takes precedence: with 10 KiB in `now` and 32 KiB in `before`, the window is
  // the last 22 KiB of `before` and then all of `now`.
  const std::size_t from_now = std::min(now.size(), kDeflateWindow);
  const std::size_t from_before = std::min(before.size(), kDeflateWindow - from_now);
  std::string window(before.substr(before.size() - from_before));
  window.append(now.substr(now.size() - from_now));
  return window;
}

// Thrown on the pass's thread when its reader wants no more.
struct ScanStopped {};

}  // namespace

std::string ArchiveCheckpoint::Window() const { return Unpack(window, window_size); }

std::string ArchiveTextPiece::Text() const { return Unpack(packed, size); }

const ArchiveCheckpoint& ArchiveIndex::CheckpointBefore(std::uint64_t output) const {
  // upper_bound finds the first checkpoint past `output`, so the one before it is wanted: with
  // checkpoints at 0, 100 and 200, offset 100 gives the one at 100 and offset 199 does too.
  auto after = std::upper_bound(
      checkpoints_.begin(), checkpoints_.end(), output,
      [](std::uint64_t o, const ArchiveCheckpoint& c) { return o < c.output; });
  return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

const ArchiveTextPiece* ArchiveIndex::TailPieceAt(std::uint64_t output) const {
  auto after = std::upper_bound(
      tail_.begin(), tail_.end(), output,
      [](std::uint64_t o, const ArchiveTextPiece& p) { return o < p.start; });
  if (after == tail_.begin()) return nullptr;
  const ArchiveTextPiece& piece = *(after - 1);
  // The tail may have gaps, since pieces carried over from an earlier index can end well before
  // the new ones start; an offset in a gap gives null.
  return output < piece.start + piece.size ? &piece : nullptr;
}

std::uint64_t ArchiveIndex::MemoryBytes() const {
  std::uint64_t bytes = checkpoints_.capacity() * sizeof(ArchiveCheckpoint) +
                        tail_.capacity() * sizeof(ArchiveTextPiece);
  for (const ArchiveCheckpoint& c : checkpoints_) bytes += c.window.capacity();
  for (const ArchiveTextPiece& p : tail_) bytes += p.packed.capacity();
  return bytes;
}

ArchiveScan::ArchiveScan(ReadAtFunction read, Compression compression,
                         std::shared_ptr<const ArchiveIndex> from, std::uint64_t text_from,
                         std::uint64_t until, const ArchiveScanOptions& options)
    : options_(options),
      until_(until),
      index_(std::make_shared<ArchiveIndex>(compression,
                                            from ? from->resumable() : options.resumable)),
      // Only a pass whose rows are read later keeps a tail.
      keeps_tail_(index_->resumable()) {
  ArchiveCheckpoint start;
  if (from) {
    start = from->CheckpointBefore(text_from);
    for (const ArchiveCheckpoint& c : from->checkpoints()) {
      if (c.output >= start.output) break;
      index_->checkpoints_.push_back(c);
    }
    index_->checkpoints_.front() = from->checkpoints().front();
    if (start.output > 0) index_->checkpoints_.push_back(start);
    // The text kept before the place goes on being the text there.
    for (const ArchiveTextPiece& p : from->tail())
      if (p.start + p.size <= start.output) index_->tail_.push_back(p);
  }
  // An empty piece at the starting offset makes the first ReadText there wait for the queue, and
  // makes any earlier offset an error.
  current_.start = start.output;
  // Retire reads the front of this list unasked, so it must hold an entry before any piece is
  // retired.
  made_checkpoints_.push_back(start.output);
  // Started last, because Run uses the members set up above as soon as it begins.
  thread_ = std::thread([this, read = std::move(read), start] { Run(read, start); });
}

ArchiveScan::~ArchiveScan() {
  {
    // Set under the lock so that a pass about to wait in Hand cannot miss it. The pass notices the
    // flag only in Hand, so the join may last until its next piece is full.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ArchiveScan::Hand(Piece&& piece) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return stopped_ || ready_.size() < PiecesAhead();
  });
  // Unwinds Run from whatever depth it is at; Run catches this apart from real errors, so stopping
  // leaves no error_.
  if (stopped_) throw ScanStopped{};
  ready_.push_back(std::move(piece));
  changed_.notify_all();
}

std::vector<char> ArchiveScan::NewBytes() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      std::vector<char> bytes = std::move(spare_.back());
      spare_.pop_back();
      // Run takes the vector's size as the room to fill, and a returned buffer may have been
      // shortened as the text's last piece.
      bytes.resize(options_.piece_size);
      return bytes;
    }
  }
  return std::vector<char>(options_.piece_size);
}

void ArchiveScan::GiveBack(std::vector<char> bytes) {
  std::lock_guard lock(mutex_);
  Spare(std::move(bytes));
}

void ArchiveScan::Spare(std::vector<char>&& bytes) {
  if (spare_.size() < PiecesAhead()) spare_.push_back(std::move(bytes));
}

void ArchiveScan::Retire(Piece&& piece) {
  if (piece.bytes.empty()) return;
  if (!keeps_tail_) return Spare(std::move(piece.bytes));
  // Leaves in front the last checkpoint at or before the piece: with checkpoints at 0, 4 and 8 MiB
  // and a piece starting at 5 MiB, 0 is dropped and 4 MiB stays.
  while (made_checkpoints_.size() > 1 && made_checkpoints_[1] <= piece.start)
    made_checkpoints_.pop_front();
  const std::uint64_t checkpoint = made_checkpoints_.front();
  kept_bytes_ += piece.bytes.size();
  kept_.push_back(std::move(piece));
  // The text since the last checkpoint, up to the tail's room, and at least
  // the spacing's worth before the end: what lies further before a
  // checkpoint is read from it.
  while (kept_.size() > 1) {
    const Piece& first = kept_.front();
    const std::uint64_t room = first.start < checkpoint ? options_.spacing : options_.tail;
    // The oldest piece goes only if what remains still fills the room. With 1 MiB pieces and a
    // room of 4 MiB, a fifth piece pushes out the first, and four stay.
    if (kept_bytes_ - first.bytes.size() < room) break;
    kept_bytes_ -= first.bytes.size();
    Spare(std::move(kept_.front().bytes));
    kept_.pop_front();
  }
}

void ArchiveScan::KeepTail() {
  ArchiveIndex& index = *index_;
  // Packed, it takes at most a 200th of the text, so that with the
  // checkpoints it stays well under 1% of it.
  const std::uint64_t room = index.output_ / 200;
  std::uint64_t taken = 0;
  std::vector<ArchiveTextPiece> tail;
  // Goes from the newest piece back and stops at the first that does not fit, so what is kept is
  // one unbroken stretch reaching the text's end. For 200 MiB of text the room is 1 MiB packed.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    ArchiveTextPiece piece{it->start, static_cast<std::uint32_t>(it->bytes.size()),
                           Pack({it->bytes.data(), it->bytes.size()})};
    if (taken + piece.packed.size() > room) break;
    taken += piece.packed.size();
    tail.push_back(std::move(piece));
  }
  // The reversed iterators restore increasing order, which TailPieceAt's binary search needs;
  // carried-over pieces all end at or before this pass's start, so appending keeps the order.
  index.tail_.insert(index.tail_.end(), std::make_move_iterator(tail.rbegin()),
                     std::make_move_iterator(tail.rend()));
  kept_.clear();
  kept_bytes_ = 0;
}

void ArchiveScan::Run(ReadAtFunction read, ArchiveCheckpoint from) {
  try {
    ArchiveIndex& index = *index_;
    ArchiveCursor cursor(read, index.compression_, index.resumable_, from, until_,
                         options_.read_size, true);
    std::uint64_t out = from.output, last = from.output;
    // The text just before the piece, as much as a window takes (only a
    // pass that keeps checkpoints inside members needs it).
    std::string tail;
    Piece piece{out, NewBytes()};
    std::size_t fill = 0;
    for (;;) {
      // A full piece is handed over before the cursor is asked for more, so Next gets room to
      // write into. `tail` is updated first, since the bytes are moved away by Hand.
      if (fill == piece.bytes.size()) {
        if (index.resumable_) tail = LastWindow(tail, {piece.bytes.data(), fill});
        piece.input = cursor.input();
        Hand(std::move(piece));
        piece = Piece{out, NewBytes()};
        fill = 0;
      }
      const ArchiveCursor::Made made = cursor.Next(piece.bytes.data() + fill, piece.bytes.size() - fill);
      fill += made.bytes;
      out += made.bytes;
      if (made.event == ArchiveCursor::Event::kEnd) break;
      const bool member_end = made.event == ArchiveCursor::Event::kMemberEnd;
      const std::optional<int> bits = member_end ? std::nullopt : cursor.ResumeBits();
      if (!member_end && !bits) continue;
      // A checkpoint that keeps no text costs a few bytes: those are kept
      // closer together.
      const bool bare = member_end || !cursor.ResumeKeepsText();
      // With the default spacing of 4 MiB, bare checkpoints come at least 256 KiB apart: for
      // members of 100 KiB of text each, every third member end gets one.
      if (out - last < (bare ? options_.spacing / 16 : options_.spacing)) continue;
      ArchiveCheckpoint checkpoint;
      checkpoint.input = cursor.input();
      checkpoint.output = out;
      if (bits) {
        // The window can span two pieces, so it joins `tail`, the text before this piece, with the
        // part of the piece filled so far.
        const std::string window =
            cursor.ResumeState(cursor.ResumeKeepsText()
                                   ? LastWindow(tail, {piece.bytes.data(), fill})
                                   : std::string());
        checkpoint.inside = true;
        checkpoint.bits = static_cast<std::uint8_t>(*bits);
        checkpoint.last_byte = cursor.last_byte();
        checkpoint.window_size = static_cast<std::uint32_t>(window.size());
        checkpoint.window = Pack(window);
      }
      index.checkpoints_.push_back(std::move(checkpoint));
      last = out;
      if (keeps_tail_) {
        // The reader's Retire trims this list while the pass is still adding to it.
        std::lock_guard lock(mutex_);
        made_checkpoints_.push_back(out);
      }
    }
    index.input_ = cursor.input();
    index.output_ = out;
    index.end_ = cursor.end();
    // Members appended later are read from the end of a whole text.
    if (index.end_ == ArchiveEnd::kWhole && index.checkpoints_.back().output < out) {
      ArchiveCheckpoint at_end;
      at_end.input = cursor.input();
      at_end.output = out;
      index.checkpoints_.push_back(std::move(at_end));
    }
    // Cuts off the unfilled rest of the buffer, since readers take the vector's size as the amount
    // of text.
    piece.bytes.resize(fill);
    piece.input = cursor.input();
    if (fill > 0) Hand(std::move(piece));
  } catch (const ScanStopped&) {
  } catch (...) {
    std::lock_guard lock(mutex_);
    // An exception leaving the thread's function would end the process, so it is stored and
    // rethrown on the reader's thread.
    error_ = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  // Set after error_ and after the last piece is queued. Readers look at ready_ first, so the text
  // made before a failure is still delivered ahead of the error.
  done_ = true;
  changed_.notify_all();
}

// Moves through the queue until a piece holds `offset`, retiring those it passes. A read stops at
// its piece's end: 50 bytes asked at offset 90 of a piece covering 0 to 100 give 10.
std::size_t ArchiveScan::ReadText(std::uint64_t offset, void* buffer, std::size_t size) {
  for (;;) {
    const std::uint64_t end = current_.start + current_.bytes.size();
    if (offset < current_.start) throw std::logic_error("The text is read in order");
    if (offset < end) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
      std::memcpy(buffer, current_.bytes.data() + (offset - current_.start), n);
      return n;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || !ready_.empty(); });
    if (ready_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return 0;
    }
    Retire(std::move(current_));
    current_ = std::move(ready_.front());
    ready_.pop_front();
    // Wakes a pass that is waiting in Hand for a free place in the queue.
    changed_.notify_all();
  }
}

std::optional<ArchiveScan::Piece> ArchiveScan::TakePiece() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_ || !ready_.empty(); });
  if (ready_.empty()) {
    if (error_) std::rethrow_exception(error_);
    return std::nullopt;
  }
  // The bytes leave with the caller and do not go through Retire, so text taken this way is not
  // kept for the tail.
  Piece piece = std::move(ready_.front());
  ready_.pop_front();
  changed_.notify_all();
  // ReadText and Finish go on after it.
  current_ = {piece.start + piece.bytes.size(), {}, piece.input};
  return piece;
}

std::shared_ptr<const ArchiveIndex> ArchiveScan::Finish() {
  char byte = 0;
  // Asking for the byte just past the current piece forces the next one in each time; an error of
  // the pass is rethrown from here, before any index is returned.
  while (ReadText(current_.start + current_.bytes.size(), &byte, 1) > 0) {
  }
  thread_.join();
  std::lock_guard lock(mutex_);
  // The last piece is still current_, and has to be retired before KeepTail or the text's very end
  // would be absent from the tail. Finish may be called once, as a second join would throw.
  Retire(std::move(current_));
  KeepTail();
  return index_;
}

std::string FirstTextBytes(const ReadAtFunction& read, Compression compression, std::size_t size) {
  std::string text(size, '\0');
  std::size_t made = 0;
  // A failure midway still returns the text of the steps before it, because `made` grows only
  // after a step has returned.
  try {
    ArchiveCursor cursor(read, compression, false, {}, UINT64_MAX, std::size_t{16} << 10, true);
    while (made < size) {
      const ArchiveCursor::Made step = cursor.Next(text.data() + made, size - made);
      made += step.bytes;
      if (step.event == ArchiveCursor::Event::kEnd) break;
    }
  } catch (const std::exception&) {
  }
  text.resize(made);
  return text;
}

}  // namespace marvetta
