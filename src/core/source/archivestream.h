// A compressed file's text as one pass decompresses it from its start
// (ArchiveScan, with the fastest decoder), held in a window that moves
// forward: for a reader that goes through the text once but reads parts
// of it again, or side by side on several threads (a search's parts). It
// reads inside the window, widens it as far as it needs (Reach) and lets
// go of what it is done with (DropBefore). The pass runs on a thread of
// its own up to `ahead` bytes of text past the window, so that
// decompressing and what is done with the text take a core each, and
// memory stays at the window and that much whatever the file's size. Once
// the text has ended, Finish gives the pass's checkpoints (at member
// starts), as a count of the file would have made them.
//
// Reach, DropBefore and Finish from one thread; Read from any number of
// threads at once, between two of those calls.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "core/source/archiveindex.h"
#include "core/source/readat.h"

namespace marvetta {

class ArchiveStream {
 public:
  // The file behind `read`, read up to `until` (ArchiveScan).
  ArchiveStream(ReadAtFunction read, Compression compression, std::uint64_t until,
                std::size_t ahead);

  // Widens the window until it holds the text before `offset` or the text
  // has ended; returns the window's end. Throws what the pass threw.
  std::uint64_t Reach(std::uint64_t offset);
  // Whether the window holds the end of the text.
  bool ended() const { return ended_; }
  std::uint64_t begin() const { return pieces_.empty() ? end_ : pieces_.front().start; }
  std::uint64_t end() const { return end_; }
  // Compressed bytes read before the window's end.
  std::uint64_t input() const { return input_; }

  // Up to `size` bytes of text at `offset`, as far as the window holds
  // them; 0 outside it.
  std::size_t Read(std::uint64_t offset, void* buffer, std::size_t size) const;

  // Lets go of the text before `offset` (whole pieces of it).
  void DropBefore(std::uint64_t offset);

  // Once ended(): the pass's checkpoints.
  std::shared_ptr<const ArchiveIndex> Finish() { return scan_.Finish(); }

 private:
  ArchiveScan scan_;
  std::deque<ArchiveScan::Piece> pieces_;  // the window, in order
  std::uint64_t end_ = 0;
  std::uint64_t input_ = 0;
  bool ended_ = false;
};

}  // namespace marvetta
