#include "core/search/utf8replay.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/text/bytescan.h"
#include "core/text/encoding.h"
#include "core/text/newlines.h"

namespace marvetta {

namespace {

constexpr std::size_t kBlockSize = 4096;                   // linereader.h
constexpr std::size_t kWindowSize = std::size_t{1} << 20;  // bytes read at a time

// A fill whose block the decoder rejects (RejectedBlockError in the reader).
struct Rejected {};

std::size_t CharacterLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// TLineReader's fills, AtEndOfData and NextLine, with the buffered text kept
// as the UTF-8 bytes of accepted blocks. Comments name the reader's steps.
class Replay {
 public:
  Replay(const ReadAtFunction& read, std::uint64_t size)
      : read_(read), size_(size), decoder_(DecoderFor(Encoding::Utf8)) {}

  std::int64_t LineNumber() const { return line_feeds_; }
  std::uint64_t position() const { return position_; }

  bool AtEndOfData() {
    if (Buffered() == 0 && !exhausted_) Fill();
    return Buffered() == 0 && exhausted_;
  }

  void NextLine(std::string& line) {
    line.clear();
    std::size_t p = 0;  // bytes from head_, always at the start of a character
    std::size_t terminator = 0;
    for (;;) {
      if (!exhausted_ && FewerThanTwoUnits(p)) Fill();
      if (p >= Buffered()) {
        if (exhausted_) break;
        Fill();
        if (Buffered() == 0) break;
        continue;
      }
      const char* at = text_.data() + head_ + p;
      if (*at == '\n') {
        terminator = 1;
        break;
      }
      if (*at == '\r') {
        terminator = (p + 1 < Buffered() && at[1] == '\n') ? 2 : 1;
        break;
      }
      // Before the last character no fill can come: go on to the next break
      // or to that character, whichever is first.
      const std::size_t next = p + CharacterLength(*at);
      const std::size_t last = LastCharacter();
      if (next < last) {
        const auto* base = reinterpret_cast<const std::uint8_t*>(text_.data() + head_);
        p = static_cast<std::size_t>(
            scan::FindBreak(base + next, base + last, std::uint8_t{'\n'}, std::uint8_t{'\r'}) -
            base);
      } else {
        p = next;
      }
    }
    line.assign(text_, head_, p);
    if (terminator > 0 && text_[head_ + p + terminator - 1] == '\n') ++line_feeds_;
    line_feeds_ += pending_feeds_;
    pending_feeds_ = 0;
    head_ += p + terminator;
    if (head_ == text_.size()) {
      text_.clear();
      head_ = 0;
    }
  }

 private:
  std::size_t Buffered() const { return text_.size() - head_; }

  // The reader's "fewer than p + 2 code units buffered".
  bool FewerThanTwoUnits(std::size_t p) const {
    const std::size_t rest = Buffered() - p;
    return rest == 0 || (rest <= 3 && CharacterLength(text_[head_ + p]) == rest);
  }

  // Where the last buffered character starts, from head_ (text is buffered).
  std::size_t LastCharacter() const {
    std::size_t i = text_.size() - 1;
    while (i > head_ && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
    return i - head_;
  }

  // The file's bytes [offset, offset + count), count <= kBlockSize, from a
  // large window read ahead.
  const char* Bytes(std::uint64_t offset, std::size_t count) {
    if (offset < window_begin_ || offset + count > window_begin_ + window_.size()) {
      window_begin_ = offset;
      window_.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(kWindowSize, count), size_ - offset)));
      for (std::size_t got = 0; got < window_.size();) {
        std::size_t n = read_(offset + got, window_.data() + got, window_.size() - got);
        if (n == 0) throw std::runtime_error("the file became shorter");
        got += n;
      }
    }
    return window_.data() + (offset - window_begin_);
  }

  void Fill() {
    // 1. Read.
    std::size_t n = static_cast<std::size_t>(
        position_ < size_ ? std::min<std::uint64_t>(kBlockSize, size_ - position_) : 0);
    const char* block = Bytes(position_, n);
    position_ += n;
    if (n == 0) exhausted_ = true;

    // 2. The mark, on the first fill only.
    std::size_t skip = 0;
    if (mark_pending_) {
      mark_pending_ = false;
      const std::string_view mark = decoder_.ByteOrderMark();
      if (std::string_view(block, n).starts_with(mark)) skip = mark.size();
    }

    // 3. Keep characters whole at the end of the block. (Strict UTF-8 never
    // calls a non-empty block one unfinished piece.)
    if (!exhausted_) {
      const std::size_t end = std::max(decoder_.BlockEnd(std::string_view(block, n)), skip);
      if (end < n) {
        position_ -= n - end;
        n = end;
      }
    }

    // 4. Decode: a rejected block stays consumed.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block);
    if (!scan::IsWellFormedUtf8(bytes + skip, bytes + n)) {
      // The reader's LineNumber: the block's line feeds lie before the next
      // line, or inside the line being scanned.
      const auto feeds = static_cast<std::int64_t>(CountNewlines(block, n));
      (Buffered() == 0 ? line_feeds_ : pending_feeds_) += feeds;
      throw Rejected{};
    }

    // 5. Well-formed bytes take as many bytes encoded again: nothing to add.
    // 6. Buffer the text.
    if (head_ > 0 && head_ >= text_.size() / 2) {
      text_.erase(0, head_);
      head_ = 0;
    }
    text_.append(block + skip, n - skip);
  }

  const ReadAtFunction& read_;
  const std::uint64_t size_;
  const Decoder& decoder_;
  std::string window_;
  std::uint64_t window_begin_ = 0;
  std::string text_;  // buffered text: text_[head_..] not yet handed out
  std::size_t head_ = 0;
  std::uint64_t position_ = 0;
  bool exhausted_ = false;
  bool mark_pending_ = true;
  std::int64_t line_feeds_ = 0;
  std::int64_t pending_feeds_ = 0;
};

}  // namespace

ReplayOutcome ReplayUtf8Search(const ReadAtFunction& read, std::uint64_t size,
                               const std::function<bool(std::string_view)>& matches,
                               ResultSink& sink, ProgressMeter& progress) {
  // The loop of SearchLinesReference.
  Replay reader(read, size);
  ReplayOutcome outcome;
  std::string line;
  for (;;) {
    if (sink.stop_requested()) {
      outcome.stopped = true;
      break;
    }
    const std::uint64_t position = reader.position();
    try {
      if (reader.AtEndOfData()) break;
    } catch (const Rejected&) {
      outcome.rejected = true;  // the block's text is lost; no line for it
      continue;
    }
    const std::int64_t file_line = reader.LineNumber();
    try {
      reader.NextLine(line);
    } catch (const Rejected&) {
      outcome.rejected = true;  // the line is then empty
    }
    if (reader.position() > position) progress.Add(reader.position() - position);
    if (matches(line)) sink.AddUtf8(line, file_line);
  }
  sink.Flush();
  return outcome;
}

}  // namespace marvetta
