// xz through liblzma's stream decoder, which checks each block's check and
// reads concatenated streams and their padding (LZMA_CONCATENATED). It
// must be told the input's end (LZMA_FINISH) to say whether the last
// stream ended whole, so the file's start is its only fresh start.
#include <lzma.h>

#include <new>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

class XzDecoder final : public ArchiveDecoder {
 public:
  XzDecoder() {
    if (lzma_stream_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream_); }
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool input_ended) override {
    Step step;
    if (ended_) return step;
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    stream_.avail_in = in.size();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream_.avail_out = out_size;
    const lzma_ret result = lzma_code(&stream_, input_ended ? LZMA_FINISH : LZMA_RUN);
    step.used = in.size() - stream_.avail_in;
    step.made = out_size - stream_.avail_out;
    if (step.used > 0) begun_ = true;
    switch (result) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress was possible
        break;
      case LZMA_STREAM_END:
        ended_ = true;
        step.status = Status::kMemberEnd;
        break;
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      default:  // bad data, a wrong check, an unknown format or option
        step.status = Status::kDamaged;
        break;
    }
    return step;
  }

  bool BetweenMembers() const override { return ended_ || !begun_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool begun_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(); }

}  // namespace marvetta
