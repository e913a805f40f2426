/*
 * Decodes a compressed file into text piece by piece, from a checkpoint on. Next hands out text
 * and events; it calls Step, which feeds the decoder from Input, which in turn refills the raw
 * buffer through ReadOn. While cut_alike() holds, input and output are cut at fixed distances from
 * the member's start, whatever sizes the caller or the reads have. If decoding fails in that mode,
 * Redo starts the member again with the exact decoder, and Next drops the text already handed out.
 */
#include "core/source/archivecursor.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace marvetta {

// The raw buffer holds at least one byte, as a read of nothing would pass for the end of input,
// and at least kInputCut when not resumable, so that a whole cut fits.
ArchiveCursor::ArchiveCursor(const ReadAtFunction& read, Compression compression, bool resumable,
                             const ArchiveCheckpoint& from, std::uint64_t until,
                             std::size_t read_size, bool failed_read_ends)
    : read_(read),
      compression_(compression),
      resumable_(resumable),
      decoder_(MakeArchiveDecoder(compression, resumable)),
      until_(until),
      failed_read_ends_(failed_read_ends),
      raw_(std::max<std::size_t>(read_size, resumable ? 1 : kInputCut)),
      input_(from.input),
      member_input_(from.input) {
  if (from.inside) decoder_->Resume(from.bits, from.last_byte, from.Window());
}

std::optional<int> ArchiveCursor::ResumeBits() const {
  if (!resumable_) return std::nullopt;
  return decoder_->ResumeBits();
}

ArchiveCursor::Made ArchiveCursor::Next(char* out, std::size_t room) {
  for (;;) {
    // Staged text goes out before anything else is decoded, and its event comes with the last
    // piece: 100 bytes ending a member, with room for 40, give 40 and 40 as kText, then 20 with
    // kMemberEnd.
    if (staged_event_) {
      const std::size_t n = std::min(room, staged_end_ - staged_at_);
      std::copy_n(staged_.data() + staged_at_, n, out);
      staged_at_ += n;
      if (staged_at_ < staged_end_) return {n, Event::kText};
      const Event event = *staged_event_;
      staged_event_.reset();
      return {n, event};
    }
    if (redo_left_ > 0) {
      // Never asks for more than is left to drop, so the first new byte goes to the caller and not
      // into the scratch buffer.
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(redo_left_, kTextCut));
      const Made made = *Step(staged_.data(), size);  // the exact decoder does no Redo
      redo_left_ -= made.bytes;
      if (made.event == Event::kText) continue;
      // The exact decoder ends the member before the text already handed
      // out of it: the text ends after that.
      if (redo_left_ > 0) {
        redo_left_ = 0;
        end_ = ArchiveEnd::kDamaged;
        return {0, Event::kEnd};
      }
      return {0, made.event};
    }
    if (!cut_alike()) {
      if (const std::optional<Made> made = Step(out, room)) return *made;
      continue;
    }
    // Room up to the next multiple of kTextCut in the member's text. Were the cut 100, then after
    // 230 bytes the decoder would be offered 70, whether the caller has room for them or they must
    // be staged.
    const std::size_t space = kTextCut - static_cast<std::size_t>(member_text_ % kTextCut);
    if (room >= space) {
      if (const std::optional<Made> made = Step(out, space)) return *made;
      continue;
    }
    staged_.resize(kTextCut);
    if (const std::optional<Made> made = Step(staged_.data(), space)) {
      staged_at_ = 0;
      staged_end_ = made->bytes;
      staged_event_ = made->event;
    }
  }
}

std::string_view ArchiveCursor::Input() {
  if (!cut_alike()) {
    if (at_ == held_ && !input_ended_) {
      at_ = held_ = 0;
      ReadOn(until_);
    }
  } else {
    // The next cut after input_, counted from the member's start: with a cut of 100, a member at
    // 1000 and input_ at 1250, it is 1000 + (2 + 1) * 100 = 1300.
    const std::uint64_t cut =
        member_input_ + ((input_ - member_input_) / kInputCut + 1) * kInputCut;
    if (!input_ended_ && input_ + (held_ - at_) < cut) {
      // Unread bytes move to the front so that the rest of the cut fits behind them.
      std::memmove(raw_.data(), raw_.data() + at_, held_ - at_);
      held_ -= at_;
      at_ = 0;
      ReadOn(std::min(cut, until_));
    }
  }
  return {raw_.data() + at_, held_ - at_};
}

void ArchiveCursor::ReadOn(std::uint64_t to) {
  do {
    const std::uint64_t from = input_ + (held_ - at_);
    // The inner min gives 0 instead of wrapping once `from` has reached `to`. Nothing is then
    // read, which marks the input as ended below; callers must therefore leave free space in the
    // buffer.
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(raw_.size() - held_, to - std::min(to, from)));
    std::size_t got = 0;
    if (wanted > 0) {
      try {
        got = std::min(read_(from, raw_.data() + held_, wanted), wanted);
      } catch (const std::exception&) {
        if (!failed_read_ends_) throw;
      }
    }
    held_ += got;
    if (got == 0) input_ended_ = true;
  } while (cut_alike() && !input_ended_ && input_ + (held_ - at_) < to);
}

// Staged text is all handed out before the next Step, so member_text_ is exactly what the caller
// already has, and staged_ is free as scratch space. Input is read again from the member's start.
void ArchiveCursor::Redo() {
  decoder_ = MakeArchiveDecoder(compression_, true);
  input_ = member_input_;
  at_ = held_ = 0;
  input_ended_ = false;
  redo_left_ = member_text_;
  member_text_ = 0;
  staged_.resize(kTextCut);
}

std::optional<ArchiveCursor::Made> ArchiveCursor::Step(char* out, std::size_t room) {
  for (;;) {
    const std::string_view in = Input();
    const ArchiveDecoder::Step step = decoder_->Decode(in, out, room, input_ended_);
    // Input in hand, or none to come, and room for text, and yet nothing moved.
    const bool stuck = step.status == ArchiveDecoder::Status::kGoing && step.used == 0 &&
                       step.made == 0 && room > 0 && (!in.empty() || input_ended_);
    const bool short_end =
        step.status == ArchiveDecoder::Status::kDamaged || (stuck && !decoder_->BetweenMembers());
    // Must come before the counts move: text made by this failed step was not handed out, so it
    // must not be among the bytes Redo drops.
    if (short_end && cut_alike()) {
      Redo();
      return std::nullopt;
    }
    if (step.used > 0) last_byte_ = static_cast<std::uint8_t>(in[step.used - 1]);
    at_ += step.used;
    input_ += step.used;
    member_text_ += step.made;
    switch (step.status) {
      case ArchiveDecoder::Status::kDamaged:
        end_ = ArchiveEnd::kDamaged;
        return Made{step.made, Event::kEnd};
      case ArchiveDecoder::Status::kMemberEnd:
        member_input_ = input_;
        member_text_ = 0;
        return Made{step.made, Event::kMemberEnd};
      case ArchiveDecoder::Status::kGoing:
        break;
    }
    if (!stuck) {
      if (step.used > 0 || step.made > 0 || room == 0) return Made{step.made, Event::kText};
      continue;  // the bytes read were used up: more are read
    }
    // Input that runs out between members is a whole archive, inside one a cut archive. Bytes left
    // over that the decoder will not take count as damage in both places.
    if (in.empty()) {
      end_ = decoder_->BetweenMembers() ? ArchiveEnd::kWhole : ArchiveEnd::kCut;
      return Made{0, Event::kEnd};
    }
    // No valid archive goes on like this.
    end_ = ArchiveEnd::kDamaged;
    return Made{0, Event::kEnd};
  }
}

}  // namespace marvetta
