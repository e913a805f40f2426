// gzip through Intel's ISA-L, whose inflate measures about a third faster
// than zlib's here (bench/inflate_bench.cpp), for the passes and readers
// that read members from their starts and keep no place inside one. It
// checks each header and trailer (CRC-32 and length), as zlib does; it
// cannot stop between two deflate blocks and say how to take up there, so
// it names no such place (ResumeBits). Its text is zlib's as long as the
// member goes on, but not at a member's short end: the call that finds
// damage may have written text zlib does not make, or less than zlib
// makes before it, and at the input's end it keeps back the last bits it
// could decode, in amounts that depend on how the input and the room were
// cut into calls. So it is not exact there (ExactAtMemberEnd), and the
// cursor takes such an end from zlib (archivecursor.h). It also takes what
// zlib refuses in a block's header (a Huffman code left incomplete): a
// member whose check then holds is read whole where zlib finds damage.
// Built where the build finds ISA-L; gzipfastfallback.cpp stands in for it
// elsewhere.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

class FastGzipDecoder final : public ArchiveDecoder {
 public:
  FastGzipDecoder() { isal_inflate_init(&state_); }

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool) override {
    Step step;
    if (!in_member_) {
      if (in.empty()) return step;
      isal_inflate_reset(&state_);
      state_.crc_flag = ISAL_GZIP;
      in_member_ = true;
    }
    state_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state_.avail_in = static_cast<std::uint32_t>(std::min<std::size_t>(in.size(), UINT32_MAX));
    state_.next_out = reinterpret_cast<std::uint8_t*>(out);
    state_.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out_size, UINT32_MAX));
    const std::uint32_t in_before = state_.avail_in, out_before = state_.avail_out;
    const int result = isal_inflate(&state_);
    step.used = in_before - state_.avail_in;
    step.made = out_before - state_.avail_out;
    if (result < 0) {  // bad data, a wrong check, not gzip
      step.status = Status::kDamaged;
    } else if (state_.block_state == ISAL_BLOCK_FINISH) {
      in_member_ = false;
      step.status = Status::kMemberEnd;
    }
    return step;
  }

  bool BetweenMembers() const override { return !in_member_; }
  bool ExactAtMemberEnd() const override { return false; }

 private:
  inflate_state state_;
  bool in_member_ = false;
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeFastGzipDecoder() {
  return std::make_unique<FastGzipDecoder>();
}

}  // namespace marvetta
