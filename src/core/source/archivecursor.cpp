#include "core/source/archivecursor.h"

#include <algorithm>
#include <exception>

namespace marvetta {

ArchiveCursor::ArchiveCursor(const ReadAtFunction& read, Compression compression,
                             bool resumable, const ArchiveCheckpoint& from, std::uint64_t until,
                             std::size_t read_size, bool failed_read_ends)
    : read_(read),
      decoder_(MakeArchiveDecoder(compression, resumable)),
      until_(until),
      failed_read_ends_(failed_read_ends),
      raw_(std::max<std::size_t>(read_size, 1)),
      input_(from.input) {
  if (from.inside) decoder_->Resume(from.bits, from.last_byte, from.Window());
}

ArchiveCursor::Made ArchiveCursor::Next(char* out, std::size_t room) {
  for (;;) {
    if (at_ == held_ && !input_ended_) {
      at_ = held_ = 0;
      const auto wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), until_ - std::min(until_, input_)));
      std::size_t got = 0;
      if (wanted > 0) {
        try {
          got = std::min(read_(input_, raw_.data(), wanted), wanted);
        } catch (const std::exception&) {
          if (!failed_read_ends_) throw;
        }
      }
      held_ = got;
      input_ended_ = got == 0;
    }
    const ArchiveDecoder::Step step =
        decoder_->Decode({raw_.data() + at_, held_ - at_}, out, room, input_ended_);
    if (step.used > 0) last_byte_ = static_cast<std::uint8_t>(raw_[at_ + step.used - 1]);
    at_ += step.used;
    input_ += step.used;
    switch (step.status) {
      case ArchiveDecoder::Status::kDamaged:
        end_ = ArchiveEnd::kDamaged;
        return {step.made, Event::kEnd};
      case ArchiveDecoder::Status::kMemberEnd:
        return {step.made, Event::kMemberEnd};
      case ArchiveDecoder::Status::kGoing:
        break;
    }
    if (step.used > 0 || step.made > 0 || room == 0) return {step.made, Event::kText};
    if (input_ended_) {
      end_ = decoder_->BetweenMembers() ? ArchiveEnd::kWhole : ArchiveEnd::kCut;
      return {0, Event::kEnd};
    }
    // Input in hand and room for text, and yet nothing moved: no valid
    // archive goes on like this.
    if (at_ < held_) {
      end_ = ArchiveEnd::kDamaged;
      return {0, Event::kEnd};
    }
  }
}

}  // namespace marvetta
