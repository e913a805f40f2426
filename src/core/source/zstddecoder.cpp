// zstd through libzstd's streaming decoder, which reads frame after frame
// (skippable frames included) and checks each frame's checksum when it has
// one. A frame's end is where a reader can start a fresh decoder.
//
// A call of libzstd that fails keeps nothing of what it wrote, so what
// damage costs depends on how the input was cut into calls; and a pass and
// a later reader cut it differently (they read the file in pieces of their
// own). So that both make the same text up to the same damage, the input is
// handed over block by block: no call goes past the end of a block, and
// each call writes into an output of the decoder's own, large enough for a
// whole block, that is empty when it begins. libzstd makes a compressed
// block's text only once the whole block is in, but a raw block's as its
// bytes come: that text is held until the block's end. Damage then costs
// exactly the text of the block it is in, however the input comes. The
// frame's layout (RFC 8878: a header, blocks of a three-byte header and
// their content, an optional checksum; skippable frames of a size given)
// is followed here for that, and only for that: libzstd checks everything.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

constexpr std::uint32_t kFrameMagic = 0xFD2FB528;
constexpr std::uint32_t kSkippableMagic = 0x184D2A50;  // the low four bits vary

std::uint32_t LittleEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Where the input stands in the frame's layout, for cutting it at block
// ends. A value type: a call first looks ahead on a copy.
class Layout {
 public:
  // Walks over `in` from here, and stops right after the first block's
  // end (a unit that makes text); returns how many bytes it walked.
  std::size_t Walk(std::string_view in) {
    std::size_t at = 0;
    while (at < in.size()) {
      if (skip_ > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip_, in.size() - at));
        skip_ -= n;
        at += n;
        if (skip_ == 0 && EndOfUnit()) return at;
        continue;
      }
      head_[held_++] = static_cast<std::uint8_t>(in[at++]);
      TakeHead();
    }
    return at;
  }

  // Inside a raw block, before its end.
  bool InRawBlock() const { return part_ == Part::kBlockContent && raw_block_ && skip_ > 0; }

 private:
  enum class Part {
    kMagic,
    kFrameHeader,
    kSkippableSize,
    kBlockHeader,
    kBlockContent,
    kChecksum,
    kSkippable
  };

  // The header bytes held so far may say what follows.
  void TakeHead() {
    switch (part_) {
      case Part::kMagic:
        if (held_ < 4) return;
        if (LittleEndian(head_, 4) == kFrameMagic) {
          part_ = Part::kFrameHeader;
        } else if ((LittleEndian(head_, 4) & 0xFFFFFFF0) == kSkippableMagic) {
          part_ = Part::kSkippableSize;
        } else {
          Restart();  // not a frame: libzstd says so
        }
        return;
      case Part::kFrameHeader: {
        if (held_ < 5) return;
        const std::uint8_t descriptor = head_[4];
        const bool single_segment = descriptor & 0x20;
        checksum_ = descriptor & 0x04;
        static constexpr int kDictionaryBytes[] = {0, 1, 2, 4};
        static constexpr int kContentSizeBytes[] = {0, 2, 4, 8};
        const int content_size =
            (descriptor >> 6) == 0 ? (single_segment ? 1 : 0) : kContentSizeBytes[descriptor >> 6];
        const std::size_t size =
            5 + (single_segment ? 0 : 1) + kDictionaryBytes[descriptor & 3] + content_size;
        if (held_ < size) return;
        held_ = 0;
        part_ = Part::kBlockHeader;
        return;
      }
      case Part::kSkippableSize:
        if (held_ < 8) return;
        skip_ = LittleEndian(head_ + 4, 4);
        held_ = 0;
        part_ = Part::kSkippable;
        if (skip_ == 0) Restart();
        return;
      case Part::kBlockHeader: {
        if (held_ < 3) return;
        const std::uint32_t header = LittleEndian(head_, 3);
        last_block_ = header & 1;
        const std::uint32_t type = (header >> 1) & 3;
        raw_block_ = type == 0;
        skip_ = type == 1 ? 1 : header >> 3;  // an RLE block holds one byte
        held_ = 0;
        part_ = Part::kBlockContent;
        if (skip_ == 0) EndOfUnit();
        return;
      }
      case Part::kChecksum:
      case Part::kBlockContent:
      case Part::kSkippable:
        return;  // walked over as skip_
    }
  }

  // The unit walked over to its end: true for a block's.
  bool EndOfUnit() {
    switch (part_) {
      case Part::kBlockContent:
        if (!last_block_) {
          part_ = Part::kBlockHeader;
        } else if (checksum_) {
          part_ = Part::kChecksum;
          skip_ = 4;
        } else {
          Restart();
        }
        return true;
      case Part::kChecksum:
      case Part::kSkippable:
        Restart();
        return false;
      default:
        return false;
    }
  }

  void Restart() {
    part_ = Part::kMagic;
    held_ = 0;
    skip_ = 0;
  }

  Part part_ = Part::kMagic;
  std::uint8_t head_[18] = {};
  std::size_t held_ = 0;    // header bytes held
  std::uint64_t skip_ = 0;  // bytes left of a block's content, a checksum, a skippable frame
  bool last_block_ = false;
  bool raw_block_ = false;
  bool checksum_ = false;
};

class ZstdDecoder final : public ArchiveDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()), made_(ZSTD_DStreamOutSize()) {
    if (!context_) throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool) override {
    Step step;
    // What was made is handed out first, then the end of its frame.
    if (made_at_ < ready_) return HandOut(out, out_size, step);
    if (frame_ended_) {
      frame_ended_ = false;
      step.status = Status::kMemberEnd;
      return step;
    }
    if (in.empty() && !in_frame_) return step;
    if (made_end_ == ready_) made_at_ = ready_ = made_end_ = 0;  // nothing held: start empty
    // With nothing held and room for a whole block where the text is
    // wanted, it is made there, in the same room as in the decoder's own.
    const bool direct = made_end_ == 0 && out_size >= made_.size();
    Layout ahead = layout_;
    const std::size_t feed = ahead.Walk(in);
    ZSTD_inBuffer input{in.data(), feed, 0};
    ZSTD_outBuffer output{direct ? out : made_.data() + made_end_, made_.size() - made_end_, 0};
    const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    step.used = input.pos;
    if (ZSTD_isError(result)) {
      if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      step.status = Status::kDamaged;  // with the text held of a raw block begun
      return step;
    }
    layout_.Walk(in.substr(0, input.pos));
    if (step.used > 0) in_frame_ = true;
    // libzstd hands out a raw block's text as its bytes come, unlike a
    // compressed block's; it is held until the block has ended, so that
    // damage costs all of it however the input came.
    const bool held = layout_.InRawBlock();
    if (direct && held) std::copy_n(out, output.pos, made_.data());
    if (!direct || held) made_end_ += output.pos;
    if (!held) ready_ = made_end_;
    if (result == 0 && in_frame_) {
      in_frame_ = false;
      frame_ended_ = true;
    }
    if (direct && !held) {
      step.made = output.pos;
      if (frame_ended_) {
        frame_ended_ = false;
        step.status = Status::kMemberEnd;
      }
      return step;
    }
    return HandOut(out, out_size, step);
  }

  bool BetweenMembers() const override { return !in_frame_ && !frame_ended_; }

 private:
  // The text made and ready, as far as fits, then the end of its frame.
  Step HandOut(char* out, std::size_t out_size, Step step) {
    step.made = std::min(out_size, ready_ - made_at_);
    std::copy_n(made_.data() + made_at_, step.made, out);
    made_at_ += step.made;
    if (made_at_ == ready_ && frame_ended_) {
      frame_ended_ = false;
      step.status = Status::kMemberEnd;
    }
    return step;
  }

  ZSTD_DCtx* context_;
  Layout layout_;
  // Text made by the last calls: handed out from made_at_ up to ready_;
  // from ready_ to made_end_, a raw block's text held until it ends.
  std::vector<char> made_;
  std::size_t made_at_ = 0;
  std::size_t ready_ = 0;
  std::size_t made_end_ = 0;
  bool in_frame_ = false;
  bool frame_ended_ = false;  // told once its text is out
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace marvetta
