/*
 * Keeps a sliding window over the text of a single forward pass, as a queue of pieces in order.
 * Reach moves pieces from the scan to the back, Read copies across them without changing the
 * window, and DropBefore hands the front buffers back to the scan.
 */
#include "core/source/archivestream.h"

#include <algorithm>
#include <cstring>

namespace marvetta {
namespace {

// Pieces of a quarter of what is made ahead, so that a reader that takes
// the text that far at a time always finds the next one under way.
ArchiveScanOptions FastestPass(std::size_t ahead) {
  ArchiveScanOptions options;
  options.resumable = false;
  options.piece_size = std::clamp<std::size_t>(ahead / 4, 16, options.piece_size);
  // Divides by the clamped size: with ahead at 10 the pieces are 16 bytes and the quotient is 0,
  // so the minimum of one applies.
  options.pieces_ahead = std::max<std::size_t>(ahead / options.piece_size, 1);
  return options;
}

}  // namespace

ArchiveStream::ArchiveStream(ReadAtFunction read, Compression compression, std::uint64_t until,
                             std::size_t ahead)
    : scan_(std::move(read), compression, nullptr, 0, until, FastestPass(ahead)) {}

std::uint64_t ArchiveStream::Reach(std::uint64_t offset) {
  // Stops once end_ gets to offset, so ended_ can still be false at the text's exact end until a
  // call asks for more.
  while (!ended_ && end_ < offset) {
    std::optional<ArchiveScan::Piece> piece = scan_.TakePiece();
    if (!piece) {
      ended_ = true;
      break;
    }
    end_ = piece->start + piece->bytes.size();
    input_ = piece->input;
    pieces_.push_back(std::move(*piece));
  }
  return end_;
}

std::size_t ArchiveStream::Read(std::uint64_t offset, void* buffer, std::size_t size) const {
  // Finds the first piece starting after offset, then steps back: with pieces at 0, 100 and 200,
  // offset 150 lands in the one at 100.
  auto piece =
      std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                       [](std::uint64_t o, const ArchiveScan::Piece& p) { return o < p.start; });
  if (piece == pieces_.begin()) return 0;
  --piece;
  auto* to = static_cast<char*>(buffer);
  std::size_t done = 0;
  for (; piece != pieces_.end() && done < size; ++piece) {
    const std::uint64_t at = offset + done;
    if (at < piece->start || at >= piece->start + piece->bytes.size()) break;
    const auto from = static_cast<std::size_t>(at - piece->start);
    const std::size_t n = std::min(size - done, piece->bytes.size() - from);
    std::memcpy(to + done, piece->bytes.data() + from, n);
    done += n;
  }
  return done;
}

void ArchiveStream::DropBefore(std::uint64_t offset) {
  // A piece that straddles offset stays whole.
  while (!pieces_.empty() && pieces_.front().start + pieces_.front().bytes.size() <= offset) {
    scan_.GiveBack(std::move(pieces_.front().bytes));
    pieces_.pop_front();
  }
}

}  // namespace marvetta
