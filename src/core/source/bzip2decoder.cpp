// bzip2 through libbz2, which checks each block's CRC and the stream's;
// streams that follow one another (as pbzip2 writes them) are decoded one
// by one, a fresh decoder for each.
#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

class Bzip2Decoder final : public ArchiveDecoder {
 public:
  Bzip2Decoder() { Init(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool) override {
    Step step;
    if (!in_stream_) {
      if (in.empty()) return step;
      if (used_) {
        BZ2_bzDecompressEnd(&stream_);
        Init();
      }
      in_stream_ = used_ = true;
    }
    stream_.next_in = const_cast<char*>(in.data());
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(in.size(), UINT_MAX));
    stream_.next_out = out;
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out_size, UINT_MAX));
    const unsigned in_before = stream_.avail_in, out_before = stream_.avail_out;
    const int result = BZ2_bzDecompress(&stream_);
    step.used = in_before - stream_.avail_in;
    step.made = out_before - stream_.avail_out;
    switch (result) {
      case BZ_OK:
        break;
      case BZ_STREAM_END:
        in_stream_ = false;
        step.status = Status::kMemberEnd;
        break;
      case BZ_MEM_ERROR:
        throw std::bad_alloc();
      default:  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC: bad data, a wrong CRC, not bzip2
        step.status = Status::kDamaged;
        break;
    }
    return step;
  }

  bool BetweenMembers() const override { return !in_stream_; }

 private:
  void Init() {
    stream_ = {};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  bz_stream stream_{};
  bool in_stream_ = false;  // a stream has begun and not ended
  bool used_ = false;       // the decoder has read a stream and must be made anew
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace marvetta
