// zstd through libzstd's streaming decoder, which reads frame after frame
// (skippable frames included) and checks each frame's checksum when it has
// one. A frame's end is where a reader can start a fresh decoder.
//
// A call that fails keeps nothing of what it wrote (libzstd moves the
// output's position only on success), so each call gets a little input:
// damage, a wrong checksum included, loses at most the text of the block
// or two that this much input makes.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <new>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

constexpr std::size_t kInputPerCall = std::size_t{16} << 10;

class ZstdDecoder final : public ArchiveDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {
    if (!context_) throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool) override {
    Step step;
    if (in.empty() && !in_frame_) return step;
    ZSTD_inBuffer input{in.data(), std::min(in.size(), kInputPerCall), 0};
    ZSTD_outBuffer output{out, out_size, 0};
    const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
    step.used = input.pos;
    step.made = output.pos;
    if (ZSTD_isError(result)) {
      if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      step.status = Status::kDamaged;
      return step;
    }
    if (step.used > 0) in_frame_ = true;
    if (result == 0 && in_frame_) {
      in_frame_ = false;
      step.status = Status::kMemberEnd;
    }
    return step;
  }

  bool BetweenMembers() const override { return !in_frame_; }

 private:
  ZSTD_DCtx* context_;
  bool in_frame_ = false;
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace marvetta
