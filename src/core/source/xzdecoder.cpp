// xz walked part by part with liblzma's pieces: each stream's header, its
// blocks (a block header, then liblzma's block decoder, which checks the
// block's sizes and its check), its index, its footer, and the stream
// padding after it (zero bytes, in fours). The text and the place of any
// damage are those of liblzma's stream decoder (LZMA_CONCATENATED), which
// walks the same parts with the same block decoder.
//
// A block refers to nothing before it (LZMA2 starts each block with a
// fresh dictionary), so a reader can take up at any block's start knowing
// only its stream's flags: each step ends right where a block ends, and
// ResumeBits names the place while the next block's header is still to
// come. ResumeState keeps the stream's header bytes for it.
//
// Each stream's index is checked against the blocks decoded, their
// unpadded and uncompressed sizes, as the stream decoder does. A stream
// taken up in the middle has not seen the blocks before the place, so its
// index can be checked only against the blocks decoded since (the last
// ones it lists); the pass checked the rest. Its footer is still checked
// against the index's size and the header's flags.
//
// A stream's end is said after the padding that follows it, where the
// next stream's header begins or the input ends: a fresh decoder never
// starts in padding, as a file that begins with zero bytes is no xz file.
#include <lzma.h>

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

// The stream header and the stream footer take as many bytes.
constexpr std::size_t kStreamHeaderBytes = LZMA_STREAM_HEADER_SIZE;

class XzDecoder final : public ArchiveDecoder {
 public:
  XzDecoder() = default;
  ~XzDecoder() override {
    lzma_end(&block_stream_);
    lzma_end(&index_stream_);
  }
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool input_ended) override {
    Step step;
    for (;;) {
      const std::string_view rest = in.substr(step.used);
      switch (part_) {
        case Part::kStreamHeader:
          if (!Gather(rest, kStreamHeaderBytes, step)) return step;
          if (!ReadStreamHeader()) return Damaged(step);
          break;
        case Part::kBlockHeader: {
          if (rest.empty()) return step;
          if (held_size_ == 0 && rest[0] == 0) {  // the index indicator
            StartIndex();
            break;
          }
          const std::uint8_t size_byte =
              held_size_ > 0 ? held_[0] : static_cast<std::uint8_t>(rest[0]);
          if (!Gather(rest, lzma_block_header_size_decode(size_byte), step)) return step;
          if (!StartBlock()) return Damaged(step);
          break;
        }
        case Part::kBlock: {
          const std::size_t used = step.used, made = step.made;
          const lzma_ret result = Code(block_stream_, rest, out + made, out_size - made, step);
          if (result != LZMA_STREAM_END) return Going(result, step);
          blocks_.emplace_back(lzma_block_unpadded_size(&block_), block_.uncompressed_size);
          MoveTo(Part::kBlockHeader);
          // The place where the next block starts is seen between steps.
          if (step.used > used || step.made > made) return step;
          break;
        }
        case Part::kIndex: {
          const lzma_ret result = Code(index_stream_, rest, nullptr, 0, step);
          if (result != LZMA_STREAM_END) return Going(result, step);
          if (!CheckIndex()) return Damaged(step);
          MoveTo(Part::kFooter);
          break;
        }
        case Part::kFooter:
          if (!Gather(rest, kStreamHeaderBytes, step)) return step;
          if (!ReadFooter()) return Damaged(step);
          MoveTo(Part::kPadding);
          padding_ = 0;
          break;
        case Part::kPadding: {
          std::size_t zeros = 0;
          while (zeros < rest.size() && rest[zeros] == 0) ++zeros;
          step.used += zeros;
          padding_ += zeros;
          if (zeros == rest.size() && !input_ended) return step;
          if (padding_ % 4 != 0) return Damaged(step);
          MoveTo(Part::kStreamHeader);
          step.status = Status::kMemberEnd;
          return step;
        }
      }
    }
  }

  bool BetweenMembers() const override { return part_ == Part::kStreamHeader && held_size_ == 0; }

  std::optional<int> ResumeBits() const override {
    if (part_ != Part::kBlockHeader || held_size_ > 0) return std::nullopt;
    return 0;
  }

  std::string ResumeState(std::string_view) const override {
    return std::string(reinterpret_cast<const char*>(stream_header_.data()), kStreamHeaderBytes);
  }
  bool ResumeKeepsText() const override { return false; }

  void Resume(int, std::uint8_t, std::string_view state) override {
    if (state.size() != kStreamHeaderBytes) throw std::runtime_error("A checkpoint is damaged");
    std::memcpy(held_.data(), state.data(), kStreamHeaderBytes);
    if (!ReadStreamHeader()) throw std::runtime_error("A checkpoint is damaged");
    whole_stream_ = false;
  }

 private:
  enum class Part { kStreamHeader, kBlockHeader, kBlock, kIndex, kFooter, kPadding };

  void MoveTo(Part part) {
    part_ = part;
    held_size_ = 0;
  }

  // Takes bytes of `rest` until the part's first `size` bytes are held;
  // true once they are.
  bool Gather(std::string_view rest, std::size_t size, Step& step) {
    const std::size_t n = std::min(size - held_size_, rest.size());
    std::memcpy(held_.data() + held_size_, rest.data(), n);
    held_size_ += n;
    step.used += n;
    return held_size_ == size;
  }

  // Runs `stream` over `rest` into out[0, out_size), counting what it
  // used and made into `step`.
  static lzma_ret Code(lzma_stream& stream, std::string_view rest, char* out, std::size_t out_size,
                       Step& step) {
    stream.next_in = reinterpret_cast<const std::uint8_t*>(rest.data());
    stream.avail_in = rest.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream.avail_out = out_size;
    const lzma_ret result = lzma_code(&stream, LZMA_RUN);
    step.used += rest.size() - stream.avail_in;
    step.made += out_size - stream.avail_out;
    return result;
  }

  // The step after liblzma said `result`, which is not the part's end.
  static Step Going(lzma_ret result, Step& step) {
    switch (result) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress was possible: more input or room wanted
        return step;
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      default:  // bad data, a wrong check, unsupported options
        return Damaged(step);
    }
  }

  static Step Damaged(Step& step) {
    step.status = Status::kDamaged;
    return step;
  }

  bool ReadStreamHeader() {
    if (lzma_stream_header_decode(&flags_, held_.data()) != LZMA_OK) return false;
    std::memcpy(stream_header_.data(), held_.data(), kStreamHeaderBytes);
    blocks_.clear();
    whole_stream_ = true;
    MoveTo(Part::kBlockHeader);
    return true;
  }

  bool StartBlock() {
    block_ = lzma_block{};
    block_.version = 1;
    block_.header_size = lzma_block_header_size_decode(held_[0]);
    block_.check = flags_.check;
    block_.filters = filters_.data();
    if (lzma_block_header_decode(&block_, nullptr, held_.data()) != LZMA_OK) return false;
    const lzma_ret result = lzma_block_decoder(&block_stream_, &block_);
    // The block decoder keeps copies of what it needs of the filters.
    lzma_filters_free(filters_.data(), nullptr);
    if (result == LZMA_MEM_ERROR) throw std::bad_alloc();
    if (result != LZMA_OK) return false;
    MoveTo(Part::kBlock);
    return true;
  }

  void StartIndex() {
    if (lzma_index_decoder(&index_stream_, &index_, UINT64_MAX) != LZMA_OK) throw std::bad_alloc();
    MoveTo(Part::kIndex);
  }

  // Whether the index just decoded lists the blocks decoded (the last
  // ones, in a stream taken up in the middle); it is freed here.
  bool CheckIndex() {
    const lzma_vli listed = lzma_index_block_count(index_);
    bool right = whole_stream_ ? listed == blocks_.size() : listed >= blocks_.size();
    const lzma_vli first_seen = right ? listed - blocks_.size() : listed;
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index_);
    for (lzma_vli i = 0; right && i < listed; ++i) {
      right = !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK);
      if (right && i >= first_seen) {
        const auto& [unpadded, uncompressed] = blocks_[i - first_seen];
        right =
            iter.block.unpadded_size == unpadded && iter.block.uncompressed_size == uncompressed;
      }
    }
    index_size_ = lzma_index_size(index_);
    lzma_index_end(index_, nullptr);
    index_ = nullptr;
    return right;
  }

  bool ReadFooter() {
    lzma_stream_flags footer;
    return lzma_stream_footer_decode(&footer, held_.data()) == LZMA_OK &&
           footer.backward_size == index_size_ &&
           lzma_stream_flags_compare(&flags_, &footer) == LZMA_OK;
  }

  Part part_ = Part::kStreamHeader;
  // The first bytes of the part being read: a stream header or footer, or
  // a block header.
  std::array<std::uint8_t, LZMA_BLOCK_HEADER_SIZE_MAX> held_{};
  std::size_t held_size_ = 0;
  std::array<std::uint8_t, kStreamHeaderBytes> stream_header_{};
  lzma_stream_flags flags_{};
  // The unpadded and uncompressed sizes of the stream's blocks decoded.
  std::vector<std::pair<lzma_vli, lzma_vli>> blocks_;
  bool whole_stream_ = true;  // decoded from the stream's header on
  lzma_block block_{};
  std::array<lzma_filter, LZMA_FILTERS_MAX + 1> filters_{};
  lzma_stream block_stream_ = LZMA_STREAM_INIT;
  lzma_stream index_stream_ = LZMA_STREAM_INIT;
  lzma_index* index_ = nullptr;
  lzma_vli index_size_ = 0;
  std::uint64_t padding_ = 0;  // zero bytes after the last stream's footer
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(); }

}  // namespace marvetta
