#include "core/search/linereader.h"

#include <algorithm>

namespace marvetta {

TLineReader::TLineReader(const std::string& path, const Decoder& decoder)
    : owned_(std::make_unique<platform::ReadOnlyFile>(platform::ReadOnlyFile::Open(path))),
      decoder_(&decoder),
      bytes_(BytesOf(*owned_)) {}

TLineReader::TLineReader(const LogFiles& file, const Decoder& decoder)
    : decoder_(&decoder), bytes_(BytesOf(file)) {}

TLineReader::TLineReader(const LogFiles& file, const Decoder& decoder, std::uint64_t begin,
                         std::uint64_t end)
    : TLineReader(file, decoder) {
  position_ = begin;
  mark_pending_ = begin == 0;
  if (end == UINT64_MAX) return;  // as far as reading goes (a pipe)
  bytes_.size = std::min(end, bytes_.size);
  bytes_.read = [read = std::move(bytes_.read), end](std::uint64_t offset, void* buffer,
                                                     std::size_t size) -> std::size_t {
    if (offset >= end) return 0;
    return read(offset, buffer,
                static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset)));
  };
}

void TLineReader::Close() {
  open_ = false;
  bytes_ = {};
  owned_.reset();
  text_.clear();
  text_.shrink_to_fit();
  head_ = 0;
  block_.clear();
  exhausted_ = true;
}

std::uint64_t TLineReader::FileSize() const { return open_ ? bytes_.size : 0; }

std::size_t TLineReader::ReadMore(std::size_t size) {
  if (!open_) return 0;
  const std::size_t old = block_.size();
  block_.resize(old + size);
  std::size_t got = 0;
  try {
    got = bytes_.read(position_, block_.data() + old, size);
  } catch (const std::exception&) {
    got = 0;  // a read error counts as the end of the file
  }
  block_.resize(old + got);
  position_ += got;
  return got;
}

bool TLineReader::CutAtBlockEnd(std::size_t skip) {
  std::size_t end = decoder_->BlockEnd(block_);
  // The whole block is one unfinished piece: take in more (doubling, so a
  // long UTF-7 run costs linear time) until the decoder names an end.
  while (end == 0 && !block_.empty()) {
    if (ReadMore(block_.size()) == 0) return false;
    end = decoder_->BlockEnd(block_);
  }
  end = std::max(end, skip);
  if (end >= block_.size()) return false;
  position_ -= block_.size() - end;
  block_.resize(end);
  return true;
}

void TLineReader::DecodeBlock(std::size_t skip, std::u16string& text) const {
  text.clear();
  if (!decoder_->Decode(std::string_view(block_).substr(skip), text).ok) throw RejectedBlockError();
}

void TLineReader::Fill() {
  try {
    FillBlock();
  } catch (const RejectedBlockError&) {
    const auto feeds = static_cast<std::int64_t>(std::count(block_.begin(), block_.end(), '\n'));
    (Buffered() == 0 ? line_feeds_ : pending_feeds_) += feeds;
    throw;
  }
}

void TLineReader::FillBlock() {
  // 1. Read.
  block_.clear();
  if (ReadMore(kBlockSize) == 0) exhausted_ = true;

  // 2. The mark, on the first fill only.
  std::size_t skip = 0;
  if (mark_pending_) {
    mark_pending_ = false;
    const std::string_view mark = decoder_->ByteOrderMark();
    if (!mark.empty() && std::string_view(block_).starts_with(mark)) skip = mark.size();
  }

  // 3. Keep characters whole at the end of the block.
  if (!exhausted_) CutAtBlockEnd(skip);

  // 4. Decode; a rejected block stays consumed and its text is lost.
  std::u16string text;
  DecodeBlock(skip, text);

  // 5. Complete a character the text does not account for, one byte at a
  // time, then make sure the added bytes end the block on a whole character.
  std::size_t extra = 0;
  while (decoder_->EncodedLength(text) != block_.size() - skip &&
         extra < decoder_->ExtraByteLimit()) {
    if (ReadMore(1) == 0) break;
    ++extra;
    DecodeBlock(skip, text);
  }
  if (extra > 0 && CutAtBlockEnd(skip)) DecodeBlock(skip, text);

  // 6. Buffer the text.
  if (head_ > 0 && head_ >= text_.size() / 2) {
    text_.erase(0, head_);
    head_ = 0;
  }
  text_.append(text);
}

bool TLineReader::AtEndOfData() {
  if (Buffered() == 0 && !exhausted_) Fill();
  return Buffered() == 0 && exhausted_;
}

void TLineReader::NextLine(std::u16string& line) {
  line.clear();
  std::size_t p = 0;  // from head_
  std::size_t terminator = 0;
  for (;;) {
    // Keep the character after p buffered, so that a CR LF split by a block
    // edge is seen as one break.
    if (Buffered() < p + 2 && !exhausted_) Fill();
    if (p >= Buffered()) {
      if (exhausted_) break;  // the last line, without a terminator
      Fill();
      if (Buffered() == 0) break;  // nothing came: an empty line
      continue;
    }
    const char16_t c = text_[head_ + p];
    if (c == u'\n') {
      terminator = 1;
      break;
    }
    if (c == u'\r') {
      terminator = (p + 1 < Buffered() && text_[head_ + p + 1] == u'\n') ? 2 : 1;
      break;
    }
    ++p;
  }
  line.assign(text_, head_, p);
  if (terminator > 0 && text_[head_ + p + terminator - 1] == u'\n') ++line_feeds_;
  line_feeds_ += pending_feeds_;
  pending_feeds_ = 0;
  head_ += p + terminator;
  if (head_ == text_.size()) {
    text_.clear();
    head_ = 0;
  }
}

}  // namespace marvetta
