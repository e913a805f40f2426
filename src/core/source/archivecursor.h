// A decoder driven over a compressed file from one checkpoint on: it reads
// the file in large reads and hands out the text step by step, telling
// where members end and where the text ends. Both the counting pass
// (ArchiveScan) and the readers that come back later (archivereads.h) go
// through it, so they make the same text from the same bytes.
//
// The fastest decoder (`resumable` false) is not exact where a member ends
// short (ArchiveDecoder::ExactAtMemberEnd), so it is driven in two ways:
//   - its steps are cut alike whatever the reads and the room its caller
//     gives: its input ends at every kInputCut bytes from its member's
//     start, its text at every kTextCut bytes of the member's text (made
//     into a buffer of the cursor's own where the caller has less room).
//     So the text it hands out before a short end is the same on every
//     reading of the file;
//   - a member that ends short (damage, or the input ending inside it) is
//     decoded once more from its start by the exact decoder, whose text
//     before the damage is the format library's: the text already handed
//     out of the member is made again and dropped, and what follows comes
//     from the exact decoder. Where the exact one ends before that text
//     (it refuses what the fastest took), the text ends after it.
// So a pass and the readers after it agree, and agree with the exact
// decoder but where the fastest one takes more; the second decoding costs
// one more decoding of a member that ends short, only there.
//
// One thread at a time; `read` must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

  // How the fastest decoder's steps are cut (see above).
  static constexpr std::size_t kInputCut = std::size_t{256} << 10;
  static constexpr std::size_t kTextCut = std::size_t{256} << 10;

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
  // Where a reader could take up right after the text made so far, inside
  // a member (ArchiveDecoder::ResumeBits); never with the fastest decoder.
  std::optional<int> ResumeBits() const;
  // What a checkpoint there keeps (ArchiveDecoder::ResumeState).
  std::string ResumeState(std::string_view text_before) const {
    return decoder_->ResumeState(text_before);
  }
  bool ResumeKeepsText() const { return decoder_->ResumeKeepsText(); }
  // How the text ended, once Next said kEnd.
  ArchiveEnd end() const { return end_; }

 private:
  // One step of the decoder into out[0, room); nothing when the member is
  // to be decoded again (Redo).
  std::optional<Made> Step(char* out, std::size_t room);
  // The input of the next step, read as it is needed.
  std::string_view Input();
  // Reads the file on after the bytes held, up to `to` at the most.
  void ReadOn(std::uint64_t to);
  // Starts the member being decoded again with the exact decoder.
  void Redo();
  bool cut_alike() const { return !decoder_->ExactAtMemberEnd(); }

  const ReadAtFunction& read_;
  const Compression compression_;
  const bool resumable_;
  std::unique_ptr<ArchiveDecoder> decoder_;
  std::uint64_t until_;
  bool failed_read_ends_;
  std::vector<char> raw_;
  std::size_t at_ = 0, held_ = 0;  // raw_[at_, held_) is read and not yet used
  std::uint64_t input_ = 0;        // file offset of raw_[at_]
  bool input_ended_ = false;       // nothing can be read after raw_[held_]
  std::uint8_t last_byte_ = 0;
  ArchiveEnd end_ = ArchiveEnd::kCut;
  std::uint64_t member_input_ = 0;  // where the member being decoded begins
  std::uint64_t member_text_ = 0;   // text made of it so far
  std::uint64_t redo_left_ = 0;     // text made again after a Redo, still to drop
  // Text made where the caller had too little room: [staged_at_,
  // staged_end_) is still to hand out, and then staged_event_.
  std::vector<char> staged_;
  std::size_t staged_at_ = 0, staged_end_ = 0;
  std::optional<Event> staged_event_;
};

}  // namespace marvetta
