// gzip through zlib. Members are decoded with zlib's gzip wrapper, which
// checks each header and each trailer (CRC-32 and length); inflate is asked
// to stop at every deflate block's end (Z_BLOCK), where data_type tells
// whether a reader could take up there. A member taken up inside is
// decoded raw and its trailer skipped: the counting pass checked it.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

constexpr int kGzipWrapper = 15 + 16;  // the largest window, gzip header and trailer
constexpr int kRawDeflate = -15;
constexpr std::size_t kTrailerBytes = 8;

class GzipDecoder final : public ArchiveDecoder {
 public:
  GzipDecoder() {
    if (inflateInit2(&z_, kGzipWrapper) != Z_OK) throw std::bad_alloc();
  }
  ~GzipDecoder() override { inflateEnd(&z_); }
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool) override {
    Step step;
    if (mode_ == Mode::kTrailer) return SkipTrailer(in, step);
    if (mode_ == Mode::kStart) {
      if (in.empty()) return step;
      inflateReset2(&z_, kGzipWrapper);
      mode_ = Mode::kMember;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_size, UINT_MAX));
    const uInt in_before = z_.avail_in, out_before = z_.avail_out;
    const int result = inflate(&z_, Z_BLOCK);
    step.used = in_before - z_.avail_in;
    step.made = out_before - z_.avail_out;
    switch (result) {
      case Z_OK:
      case Z_BUF_ERROR:  // no progress was possible: more input or room wanted
        break;
      case Z_STREAM_END:
        if (mode_ == Mode::kRaw) {
          // Inflate may say so in a call that uses nothing (after the
          // last block's end): the trailer's first bytes are used here.
          mode_ = Mode::kTrailer;
          trailer_left_ = kTrailerBytes;
          return SkipTrailer(in.substr(step.used), step);
        }
        mode_ = Mode::kStart;
        step.status = Status::kMemberEnd;
        break;
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:  // Z_DATA_ERROR (bad data, a wrong check), Z_NEED_DICT
        step.status = Status::kDamaged;
        break;
    }
    return step;
  }

  bool BetweenMembers() const override { return mode_ == Mode::kStart; }

  std::optional<int> ResumeBits() const override {
    // 128: right after a block's end (or the header); 64: that was the last block.
    if (mode_ != Mode::kMember && mode_ != Mode::kRaw) return std::nullopt;
    if ((z_.data_type & 128) == 0 || (z_.data_type & 64) != 0) return std::nullopt;
    return z_.data_type & 7;
  }

  void Resume(int bits, std::uint8_t last_byte, std::string_view window) override {
    inflateReset2(&z_, kRawDeflate);
    if (bits > 0) inflatePrime(&z_, bits, last_byte >> (8 - bits));
    inflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(window.data()),
                         static_cast<uInt>(window.size()));
    mode_ = Mode::kRaw;
  }

 private:
  Step SkipTrailer(std::string_view in, Step step) {
    const std::size_t skipped = std::min(in.size(), trailer_left_);
    trailer_left_ -= skipped;
    step.used += skipped;
    if (trailer_left_ == 0) {
      mode_ = Mode::kStart;
      step.status = Status::kMemberEnd;
    }
    return step;
  }

  enum class Mode {
    kStart,    // before a member: the next byte begins its header
    kMember,   // inside a member read from its start, checked
    kRaw,      // inside a member taken up in the middle
    kTrailer,  // skipping the trailer of such a member
  };
  z_stream z_{};
  Mode mode_ = Mode::kStart;
  std::size_t trailer_left_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeGzipDecoder() { return std::make_unique<GzipDecoder>(); }

}  // namespace marvetta
