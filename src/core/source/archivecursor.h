// A decoder driven over a compressed file from one checkpoint on: it reads
// the file in large reads and hands out the text step by step, telling
// where members end and where the text ends. Both the counting pass
// (ArchiveScan) and the readers that come back later (archivereads.h) go
// through it, so they make the same text from the same bytes.
// One thread at a time; `read` must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/source/archivedecoder.h"
#include "core/source/archiveindex.h"
#include "core/source/readat.h"

namespace marvetta {

class ArchiveCursor {
 public:
  enum class Event {
    kText,       // text made (maybe none, when `room` was 0)
    kMemberEnd,  // a member ended after the text made
    kEnd,        // the text has ended (see end())
  };
  struct Made {
    std::size_t bytes = 0;
    Event event = Event::kText;
  };

  // Takes up at `from`, with a decoder made as `resumable` says
  // (MakeArchiveDecoder). Reads of the file stop at `until`. A failed read
  // throws, unless `failed_read_ends`: then it ends the input there.
  ArchiveCursor(const ReadAtFunction& read, Compression compression, bool resumable,
                const ArchiveCheckpoint& from, std::uint64_t until, std::size_t read_size,
                bool failed_read_ends);

  // The next step of text into out[0, room).
  Made Next(char* out, std::size_t room);

  // Compressed bytes used before the text made so far.
  std::uint64_t input() const { return input_; }
  std::uint8_t last_byte() const { return last_byte_; }
  const ArchiveDecoder& decoder() const { return *decoder_; }
  // How the text ended, once Next said kEnd.
  ArchiveEnd end() const { return end_; }

 private:
  const ReadAtFunction& read_;
  std::unique_ptr<ArchiveDecoder> decoder_;
  std::uint64_t until_;
  bool failed_read_ends_;
  std::vector<char> raw_;
  std::size_t at_ = 0, held_ = 0;  // raw_[at_, held_) is read and not yet used
  std::uint64_t input_ = 0;        // file offset of raw_[at_]
  bool input_ended_ = false;
  std::uint8_t last_byte_ = 0;
  ArchiveEnd end_ = ArchiveEnd::kCut;
};

}  // namespace marvetta
