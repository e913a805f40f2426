/*
 * Serves reads at any offset of the decompressed text from a small pool of decoders, each stopped
 * at some place with the last piece of text it made. Read first tries the index's tail pieces;
 * otherwise it takes a place out of the pool, or starts one at a checkpoint, advances it to the
 * offset, copies from its piece and puts it back. One mutex guards the pool and the unpacked tail
 * piece, while decoding by a place runs outside it.
 */
#include "core/source/archivereads.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/source/archivecursor.h"

namespace marvetta {
namespace {

constexpr std::size_t kTextPiece = std::size_t{256} << 10;
constexpr std::size_t kFileRead = std::size_t{64} << 10;
constexpr std::size_t kPlacesKept = 4;

// A decoder stopped somewhere in the text, with the last piece it made.
struct Place {
  Place(const ReadAtFunction& read, const ArchiveIndex& index, const ArchiveCheckpoint& from)
      : cursor(read, index.compression(), index.resumable(), from, UINT64_MAX, kFileRead, false),
        text(kTextPiece),
        start(from.output) {}

  std::uint64_t end() const { return start + size; }

  // Decompresses the next piece after the one held.
  void Advance() {
    // Adds nothing on the first call, when size is 0, so the first piece starts at the
    // checkpoint's output.
    start += size;
    size = 0;
    while (size < text.size()) {
      const ArchiveCursor::Made made = cursor.Next(text.data() + size, text.size() - size);
      size += made.bytes;
      if (made.event == ArchiveCursor::Event::kEnd) {
        ended = true;
        return;
      }
    }
  }

  ArchiveCursor cursor;
  std::vector<char> text;
  std::uint64_t start;
  std::size_t size = 0;  // text[0, size) is the text at `start`
  bool ended = false;
};

class TextReads {
 public:
  TextReads(ReadAtFunction file_reads, std::shared_ptr<const ArchiveIndex> index)
      : file_reads_(std::move(file_reads)), index_(std::move(index)) {}

  std::size_t Read(std::uint64_t offset, void* buffer, std::size_t size) {
    if (const ArchiveTextPiece* piece = index_->TailPieceAt(offset))
      return ReadTail(piece, offset, buffer, size);
    // The place is out of the pool while in use, so no other thread can touch its decoder. If
    // Advance throws, the place is destroyed with this call and doesn't go back half advanced.
    std::unique_ptr<Place> place = Take(offset);
    if (!place)
      place = std::make_unique<Place>(file_reads_, *index_, index_->CheckpointBefore(offset));
    while (!place->ended && offset >= place->end()) place->Advance();
    std::size_t n = 0;
    if (offset >= place->start && offset < place->end()) {
      // Only the held piece is copied from, so a read across its end comes back short: with [0,
      // 262144) held, 1000 bytes asked at 262000 give 144.
      n = static_cast<std::size_t>(std::min<std::uint64_t>(size, place->end() - offset));
      std::memcpy(buffer, place->text.data() + (offset - place->start), n);
    }
    Keep(std::move(place));
    return n;
  }

 private:
  // The kept place that reaches `offset` for the least decompression, when
  // it costs less than starting from the checkpoint.
  std::unique_ptr<Place> Take(std::uint64_t offset) {
    std::lock_guard lock(mutex_);
    // The cost to beat: with a checkpoint at 1,000,000 and offset 1,500,000 it is 500,000, and a
    // place ending at 1,400,000 wins with 100,000.
    std::uint64_t best_cost = offset - index_->CheckpointBefore(offset).output;
    auto best = places_.end();
    for (auto it = places_.begin(); it != places_.end(); ++it) {
      const Place& p = **it;
      // A place only moves forward, so one whose piece starts after the offset can't serve it.
      if (offset < p.start || (p.ended && offset >= p.end())) continue;
      const std::uint64_t cost = offset < p.end() ? 0 : offset - p.end();
      // On equal cost the later place wins, which is the more recently used.
      if (cost <= best_cost) {
        best_cost = cost;
        best = it;
      }
    }
    if (best == places_.end()) return nullptr;
    std::unique_ptr<Place> place = std::move(*best);
    places_.erase(best);
    return place;
  }

  void Keep(std::unique_ptr<Place> place) {
    std::lock_guard lock(mutex_);
    places_.push_back(std::move(place));
    if (places_.size() > kPlacesKept) places_.erase(places_.begin());
  }

  // From the text the pass kept, as far as it goes on: each piece unpacked
  // once for the reads that follow in it.
  std::size_t ReadTail(const ArchiveTextPiece* piece, std::uint64_t offset, void* buffer,
                       std::size_t size) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (; piece != nullptr && n < size; piece = index_->TailPieceAt(offset + n)) {
      if (unpacked_ != piece) {
        // Cleared first, so that if Text throws, a later read doesn't take tail_text_ for a piece
        // it may no longer hold.
        unpacked_ = nullptr;
        tail_text_ = piece->Text();
        unpacked_ = piece;
      }
      const std::uint64_t at = offset + n;
      const auto part =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - n, piece->start + piece->size - at));
      std::memcpy(static_cast<char*>(buffer) + n, tail_text_.data() + (at - piece->start), part);
      n += part;
    }
    return n;
  }

  const ReadAtFunction file_reads_;
  const std::shared_ptr<const ArchiveIndex> index_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Place>> places_;  // the most recently used last
  const ArchiveTextPiece* unpacked_ = nullptr;  // the tail's piece in tail_text_
  std::string tail_text_;
};

}  // namespace

ReadAtFunction ArchiveTextReads(ReadAtFunction file_reads,
                                std::shared_ptr<const ArchiveIndex> index) {
  auto reads = std::make_shared<TextReads>(std::move(file_reads), std::move(index));
  return [reads](std::uint64_t offset, void* buffer, std::size_t size) {
    return reads->Read(offset, buffer, size);
  };
}

}  // namespace marvetta
