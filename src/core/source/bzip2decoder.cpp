// bzip2 through libbz2, which checks each block's CRC and the stream's;
// streams that follow one another (as pbzip2 writes them) are decoded one
// by one, a fresh decoder for each.
//
// A stream's blocks refer to nothing before them, so a reader can take up
// at any block's start. But blocks start at bit places, and libbz2 says
// nowhere where one ends. So the compressed bits are searched for the two
// magics that may follow a block (a block's, 0x314159265359, and the
// stream end's, 0x177245385090); each match is a stop, and libbz2 is fed
// no further than the byte holding a stop's first bit. libbz2 makes a
// block's text only once it has decoded the whole block, and every block
// has text: so when text came out since the last block's end and libbz2
// has used all it was given with room to spare, the block ended at this
// stop. A match inside a block's data makes no text and feeding goes on.
// Near the end of the input in hand the last few bits may begin a magic:
// they are stops too, and so is the input's end itself.
//
// A reader taking up at a block's start feeds a fresh libbz2 a made-up
// stream header ("BZh" and the block-size digit) and the bits from the
// block's first one, shifted into whole bytes. At the stream's end libbz2
// compares the stored combined CRC with its own over the blocks since the
// place only; the checkpoint keeps the combined CRC of the blocks before it
// and the stored value fed to libbz2 is changed to what it must be for
// those blocks alone, so that libbz2 still finds a wrong combined CRC where
// the pass found one, rather than the reader going on past it. (The
// combined CRC is rotated left by one and the block's CRC added for each
// block, so the blocks before the place add their CRC rotated by the
// count of blocks after it.) The pass takes the combined CRC from the CRC
// stored at each block's start, which libbz2 checks against the block's
// text.
#include <bzlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/source/archivedecoder.h"

namespace marvetta {
namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr int kMagicBits = 48;
constexpr int kCrcBits = 32;
constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << kMagicBits) - 1;
// The bits of a magic and the CRC after it.
constexpr std::uint64_t kMarkBits = kMagicBits + kCrcBits;
// A checkpoint's state: the block-size digit, then the combined CRC.
constexpr std::size_t kStateBytes = 5;
// No result held from libbz2 (its results are small numbers).
constexpr int kNoResult = INT_MIN;
// Where the text of a block is cut into libbz2's calls (see Call).
constexpr std::size_t kTextCut = std::size_t{64} << 10;

std::uint64_t CeilBytes(std::uint64_t bits) { return (bits + 7) / 8; }

// Bits of a run of bytes, the first bit the high bit of the first byte.
class Bits {
 public:
  explicit Bits(std::basic_string_view<std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const { return bytes_.size() * 8; }

  // `count` bits (up to 48) at bit `at`, all within the run.
  std::uint64_t At(std::uint64_t at, int count) const {
    std::uint64_t value = 0;
    const std::size_t first = at / 8, last = (at + count - 1) / 8;
    for (std::size_t i = first; i <= last; ++i) value = value << 8 | bytes_[i];
    const auto right = static_cast<int>((last + 1) * 8 - (at + count));
    return value >> right & ((std::uint64_t{1} << count) - 1);
  }

  // The first stop at or after bit `from`, before bit `until`: a whole
  // magic, or where `partial`, the start of one cut by the run's end.
  std::optional<std::uint64_t> FindStop(std::uint64_t from, std::uint64_t until,
                                        bool partial) const {
    std::size_t byte = from / 8;
    // A magic beginning in a byte fills the next one with one of sixteen
    // values (two magics, eight phases): only there are eight bytes read
    // and the phases that byte allows compared.
    static const std::array<std::uint8_t, 256> kPhases = [] {
      std::array<std::uint8_t, 256> phases{};
      for (const std::uint64_t magic : {kBlockMagic, kEndMagic})
        for (int phase = 0; phase < 8; ++phase)
          phases[magic >> (kMagicBits - 16 + phase) & 0xFF] |=
              static_cast<std::uint8_t>(1 << phase);
      return phases;
    }();
    for (; byte + 8 <= bytes_.size() && byte * 8 < until; ++byte) {
      const unsigned phases = kPhases[bytes_[byte + 1]];
      if (phases == 0) continue;
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = word << 8 | bytes_[byte + i];
      for (int phase = 0; phase < 8; ++phase) {
        if ((phases >> phase & 1) == 0) continue;
        const std::uint64_t at = byte * 8 + phase;
        const std::uint64_t bits = word >> (16 - phase) & kMagicMask;
        if ((bits == kBlockMagic || bits == kEndMagic) && at >= from && at < until) return at;
      }
    }
    for (std::uint64_t at = std::max<std::uint64_t>(from, byte * 8); at < std::min(until, size());
         ++at) {
      const std::uint64_t left = size() - at;
      if (left >= kMagicBits) {
        const std::uint64_t bits = At(at, kMagicBits);
        if (bits == kBlockMagic || bits == kEndMagic) return at;
      } else if (partial) {
        const int count = static_cast<int>(left);
        const std::uint64_t bits = At(at, count);
        if (bits == kBlockMagic >> (kMagicBits - count) ||
            bits == kEndMagic >> (kMagicBits - count))
          return at;
      }
    }
    return std::nullopt;
  }

 private:
  std::basic_string_view<std::uint8_t> bytes_;
};

// Bytes held (a few) followed by the input in hand, searched as one run:
// the bits near where they meet are copied out, the rest read in place.
class JoinedBits {
 public:
  JoinedBits(std::basic_string_view<std::uint8_t> held, std::string_view in)
      : held_(held), in_(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()) {
    seam_.assign(held_.begin(), held_.end());
    seam_.insert(seam_.end(), in_.begin(), in_.begin() + std::min<std::size_t>(in_.size(), 16));
  }
  std::uint64_t size() const { return (held_.size() + in_.size()) * 8; }
  std::uint64_t held_bits() const { return held_.size() * 8; }

  std::optional<std::uint64_t> FindStop(std::uint64_t from, bool partial) const {
    const Bits seam(std::basic_string_view<std::uint8_t>(seam_.data(), seam_.size()));
    if (from < held_bits()) {
      // Partial only where the seam holds all of the input.
      const bool seam_partial = partial && seam_.size() == held_.size() + in_.size();
      if (auto at = seam.FindStop(from, held_bits(), seam_partial)) return at;
    }
    const std::uint64_t from_in = std::max(from, held_bits()) - held_bits();
    if (auto at = Bits(in_).FindStop(from_in, in_.size() * 8, partial)) return *at + held_bits();
    if (partial && from <= size()) return size();
    return std::nullopt;
  }

  // `count` bits at `at`, when all are here.
  std::optional<std::uint64_t> At(std::uint64_t at, int count) const {
    if (at + count > size()) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t bit = at + i;
      const std::size_t byte = bit / 8;
      const std::uint8_t b = byte < held_.size() ? held_[byte] : in_[byte - held_.size()];
      value = value << 1 | (b >> (7 - bit % 8) & 1);
    }
    return value;
  }

 private:
  std::basic_string_view<std::uint8_t> held_, in_;
  std::vector<std::uint8_t> seam_;
};

class Bzip2Decoder final : public ArchiveDecoder {
 public:
  Bzip2Decoder() { Init(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Step Decode(std::string_view in, char* out, std::size_t out_size, bool input_ended) override {
    boundary_bits_.reset();
    Step step;
    if (Staged()) {
      HandStaged(out, out_size, step);
      if (Staged()) return step;
    } else if (!in_stream_) {
      if (in.empty()) return step;
      StartStream();
    }
    return shifted_ ? DecodeShifted(in, out, out_size, input_ended, step)
                    : DecodeDirect(in, out, out_size, input_ended, step);
  }

  bool BetweenMembers() const override { return !in_stream_; }

  std::optional<int> ResumeBits() const override { return boundary_bits_; }

  std::string ResumeState(std::string_view) const override {
    std::string state(1, static_cast<char>(digit_));
    for (int shift = 24; shift >= 0; shift -= 8)
      state.push_back(static_cast<char>(combined_ >> shift));
    return state;
  }
  bool ResumeKeepsText() const override { return false; }

  void Resume(int bits, std::uint8_t last_byte, std::string_view state) override {
    if (state.size() != kStateBytes) throw std::runtime_error("A checkpoint is damaged");
    BZ2_bzDecompressEnd(&stream_);
    Init();
    used_ = in_stream_ = shifted_ = true;
    ResetBlocks();
    ResetText();
    digit_ = static_cast<std::uint8_t>(state[0]);
    combined_before_ = 0;
    for (std::size_t i = 1; i < kStateBytes; ++i)
      combined_before_ = combined_before_ << 8 | static_cast<std::uint8_t>(state[i]);
    blocks_ = 0;
    end_at_.reset();
    held_.clear();
    if (bits > 0) held_.push_back(last_byte);
    held_first_ = 0;
    skip_ = bits > 0 ? 8 - bits : 0;
    body_fed_ = 0;
    feed_.assign({'B', 'Z', 'h', static_cast<std::uint8_t>(digit_)});
  }

 private:
  void Init() {
    stream_ = {};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  void StartStream() {
    if (used_) {
      BZ2_bzDecompressEnd(&stream_);
      Init();
    }
    used_ = in_stream_ = true;
    shifted_ = false;
    ResetBlocks();
    ResetText();
    stream_bytes_ = 0;
    held_.clear();
    held_first_ = 0;
    combined_ = 0;
    combined_known_ = true;
    // The stream header takes 32 bits.
    block_from_ = 32;
    block_until_ = 33;
  }

  void ResetBlocks() {
    stop_.reset();
    search_from_ = 0;
    text_ = false;
    block_made_ = 0;
  }

  void ResetText() {
    staged_at_ = staged_end_ = 0;
    held_result_.reset();
  }

  // One call of libbz2 on in[0, size), its text into out after the step's
  // text, up to out_size. Where libbz2 finds a block's data bad while
  // making its text, it drops the text of that call: so that the text
  // before the damage is the same however the caller's room comes, each
  // call ends at the next cut of the block's text, made into staged_ where
  // the room is short of it.
  int Call(const char* in, std::size_t size, char* out, std::size_t out_size, Step& step,
           std::size_t& consumed) {
    const std::size_t cut = kTextCut - block_made_ % kTextCut;
    const std::size_t room = out_size - step.made;
    char* to = out + step.made;
    if (room < cut) {
      staged_.resize(kTextCut);
      to = staged_.data();
    }
    stream_.next_in = const_cast<char*>(in);
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX));
    stream_.next_out = to;
    stream_.avail_out = static_cast<unsigned>(cut);
    const unsigned in_before = stream_.avail_in;
    const int result = BZ2_bzDecompress(&stream_);
    consumed = in_before - stream_.avail_in;
    const std::size_t made = cut - stream_.avail_out;
    block_made_ += made;
    if (made > 0) text_ = true;
    if (result == BZ_MEM_ERROR) throw std::bad_alloc();
    if (room >= cut) {
      step.made += made;
    } else {
      staged_at_ = 0;
      staged_end_ = made;
      HandStaged(out, out_size, step);
    }
    return result;
  }

  // Whether what libbz2 returned ends the step: the stream's end (held_
  // then ends where the stream does, when taken up inside), or damage
  // (BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC: bad data, a wrong CRC, not bzip2).
  bool EndsStep(int result, Step& step) {
    if (result == BZ_OK) return false;
    if (result == BZ_STREAM_END) {
      in_stream_ = false;
      step.status = Status::kMemberEnd;
    } else {
      step.status = Status::kDamaged;
    }
    return true;
  }

  bool Staged() const { return staged_at_ < staged_end_; }

  void HandStaged(char* out, std::size_t out_size, Step& step) {
    const std::size_t n = std::min(out_size - step.made, staged_end_ - staged_at_);
    std::copy_n(staged_.data() + staged_at_, n, out + step.made);
    staged_at_ += n;
    step.made += n;
  }

  // Whether libbz2 used all it was given and had room to spare.
  bool Drained() const { return stream_.avail_in == 0 && stream_.avail_out > 0; }

  // From a stream's start: the input is fed to libbz2 as it is, up to
  // each stop in turn. A stream position is in bits from its first byte.
  Step DecodeDirect(std::string_view in, char* out, std::size_t out_size, bool input_ended,
                    Step step) {
    for (;;) {
      // The result of the call whose text was staged, all handed out now.
      int result = std::exchange(held_result_, std::nullopt).value_or(kNoResult);
      if (result == kNoResult) {
        const std::string_view rest = in.substr(step.used);
        if (rest.empty() && !input_ended) return step;
        const JoinedBits bits(held_view(), rest);
        const std::uint64_t origin =
            stream_bytes_ * 8 - bits.held_bits();  // stream position of bit 0
        ReadBlockCrc(bits, origin);
        if (!stop_ && search_from_ - origin <= bits.size()) {
          if (auto at = bits.FindStop(search_from_ - origin, !input_ended)) stop_ = origin + *at;
        }
        const std::size_t limit =
            stop_ ? static_cast<std::size_t>(CeilBytes(*stop_) - stream_bytes_) : rest.size();
        std::size_t consumed = 0;
        result = Call(rest.data(), limit, out, out_size, step, consumed);
        Take(rest.substr(0, consumed));
        step.used += consumed;
        if (Staged()) {
          held_result_ = result;
          return step;
        }
      }
      if (result == BZ_STREAM_END) {
        in_stream_ = false;
        step.status = Status::kMemberEnd;
        return step;
      }
      if (result !=
          BZ_OK) {  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC: bad data, a wrong CRC, not bzip2
        step.status = Status::kDamaged;
        return step;
      }
      if (!Drained() || !stop_) return step;
      const std::uint64_t at = *stop_;
      stop_.reset();
      search_from_ = at + 1;
      if (!text_) continue;
      // The block ended at this stop: unless another stop lies in the same
      // byte, which could as well be where it ended.
      text_ = false;
      block_made_ = 0;
      const JoinedBits after(held_view(), in.substr(step.used));
      const std::uint64_t after_origin = stream_bytes_ * 8 - after.held_bits();
      const std::optional<std::uint64_t> next = after.FindStop(at + 1 - after_origin, !input_ended);
      const bool exact = !next || after_origin + *next >= CeilBytes(at) * 8;
      if (next) stop_ = after_origin + *next;  // the next stop, found already
      if (block_from_) combined_known_ = false;
      combined_ = std::rotl(combined_, 1) ^ block_crc_;
      // The next block begins at the stop, or at the other one in its byte.
      block_from_ = at;
      block_until_ = exact ? at + 1 : CeilBytes(at) * 8;
      if (step.used == 0 && step.made == 0) continue;
      if (exact && combined_known_) boundary_bits_ = static_cast<int>((8 - at % 8) % 8);
      return step;
    }
  }

  // Reads the CRC of the block being decoded once its bits are in hand:
  // after the magic that begins it, where its start was found to the byte
  // only (two magics never lie within a byte of each other).
  void ReadBlockCrc(const JoinedBits& bits, std::uint64_t origin) {
    if (!block_from_ || *block_from_ < origin) return;
    if (block_until_ - origin + kMarkBits > bits.size()) return;
    std::uint64_t start = *block_from_;
    for (std::uint64_t at = *block_from_; at < block_until_; ++at) {
      const std::uint64_t magic = *bits.At(at - origin, kMagicBits);
      if (magic == kBlockMagic || magic == kEndMagic) start = at;
    }
    block_crc_ = static_cast<std::uint32_t>(*bits.At(start + kMagicBits - origin, kCrcBits));
    block_from_.reset();
  }

  // Keeps the last bytes used, which hold the first bits of what follows.
  void Take(std::string_view used) {
    if (used.empty()) return;
    if (stream_bytes_ < 4 && stream_bytes_ + used.size() >= 4)
      digit_ = static_cast<std::uint8_t>(used[3 - stream_bytes_]);
    stream_bytes_ += used.size();
    // Enough for a block's CRC to be read whole however the input comes.
    const std::size_t keep = 16;
    held_.insert(held_.end(), used.end() - std::min(used.size(), keep), used.end());
    if (held_.size() > keep) held_.erase(held_.begin(), held_.end() - keep);
  }

  std::basic_string_view<std::uint8_t> held_view() const { return {held_.data(), held_.size()}; }

  // Taken up inside a stream: libbz2 is fed the made-up header, then the
  // bits from the block's start shifted into whole bytes. Positions are in
  // bits from the block's start (the body). The input is taken into
  // held_ ahead of what libbz2 is fed, never further than the magic and
  // CRC after the next stop, which the stream always holds.
  Step DecodeShifted(std::string_view in, char* out, std::size_t out_size, bool input_ended,
                     Step step) {
    for (;;) {
      std::size_t consumed = 0;
      // The result of the call whose text was staged, all handed out now.
      int result = std::exchange(held_result_, std::nullopt).value_or(kNoResult);
      if (result == kNoResult) {
        const std::string_view rest = in.substr(step.used);
        const JoinedBits bits(held_view(), rest);
        // Body position of bit 0 of held_, which may be negative.
        const std::int64_t origin = static_cast<std::int64_t>(held_first_ * 8) - skip_;
        if (!end_at_ && !stop_) {
          const std::int64_t from =
              std::max<std::int64_t>(static_cast<std::int64_t>(search_from_) - origin, 0);
          if (auto at = bits.FindStop(static_cast<std::uint64_t>(from), !input_ended))
            stop_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(*at) + origin);
        }
        // Take the input up to the CRC after the stop (the stream's end after the end magic).
        const std::uint64_t reach = end_at_ ? *end_at_ + kMarkBits
                                    : stop_ ? *stop_ + kMarkBits
                                            : UINT64_MAX;
        const std::uint64_t reach_bytes =
            reach == UINT64_MAX ? UINT64_MAX : CeilBytes(reach + skip_) - held_first_;
        if (held_.size() < reach_bytes && !rest.empty()) {
          const auto n = static_cast<std::size_t>(
              std::min<std::uint64_t>(reach_bytes - held_.size(), rest.size()));
          held_.insert(held_.end(), rest.begin(), rest.begin() + n);
          step.used += n;
          if (stop_ && !end_at_) {
            stop_.reset();  // a stop cut by the input's end may be none now
            continue;
          }
        }
        const bool all_in = input_ended && step.used == in.size();
        FormBody(stop_ && !end_at_ ? CeilBytes(*stop_) : UINT64_MAX, all_in);
        result = Call(reinterpret_cast<const char*>(feed_.data()), feed_.size(), out, out_size,
                      step, consumed);
        feed_.erase(feed_.begin(), feed_.begin() + consumed);
        if (Staged()) {
          held_result_ = result;
          return step;
        }
      }
      if (EndsStep(result, step)) return step;
      if (!Drained() || !stop_ || end_at_ || body_fed_ < CeilBytes(*stop_)) {
        if (step.used > 0 || step.made > 0 || consumed > 0 || step.used == in.size()) return step;
        continue;
      }
      const std::uint64_t at = *stop_;
      stop_.reset();
      search_from_ = at + 1;
      // The block's start: a block or the stream's end follows.
      if (!text_ && at > 0) continue;
      if (text_) ++blocks_;
      text_ = false;
      block_made_ = 0;
      // The magic and CRC here are held whole unless the input ended.
      const std::uint64_t held_at = at + skip_ - held_first_ * 8;
      const JoinedBits mark(held_view(), {});
      if (mark.At(held_at, kMagicBits) == kEndMagic) {
        if (const std::optional<std::uint64_t> stored = mark.At(held_at + kMagicBits, kCrcBits)) {
          PatchEnd(held_at, static_cast<std::uint32_t>(*stored));
          end_at_ = at;
        }
      }
    }
  }

  // Writes into held_ the combined CRC libbz2 must find for the blocks it
  // decoded, and zero bits after it to the byte's end.
  void PatchEnd(std::uint64_t held_at, std::uint32_t stored) {
    const std::uint32_t own = stored ^ std::rotl(combined_before_, static_cast<int>(blocks_ % 32));
    const std::uint64_t crc_at = held_at + kMagicBits;
    for (int i = 0; i < kCrcBits; ++i) SetBit(crc_at + i, own >> (kCrcBits - 1 - i) & 1);
    for (std::uint64_t bit = crc_at + kCrcBits; bit < held_.size() * 8; ++bit) SetBit(bit, 0);
  }

  void SetBit(std::uint64_t bit, unsigned value) {
    std::uint8_t& byte = held_[bit / 8];
    const auto mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    byte = static_cast<std::uint8_t>(value ? byte | mask : byte & ~mask);
  }

  // Shifts held bits into feed_ as whole body bytes, up to `until` of
  // them; the last one padded with zero bits where the input has ended.
  void FormBody(std::uint64_t until, bool all_in) {
    for (; body_fed_ < until; ++body_fed_) {
      const std::uint64_t bit = body_fed_ * 8 + skip_ - held_first_ * 8;
      const std::size_t byte = bit / 8;
      const unsigned phase = bit % 8;
      if (byte >= held_.size()) break;
      unsigned value = static_cast<unsigned>(held_[byte]) << phase;
      if (phase > 0) {
        if (byte + 1 < held_.size()) {
          value |= held_[byte + 1] >> (8 - phase);
        } else if (!all_in && !end_at_) {
          break;
        }
      }
      feed_.push_back(static_cast<std::uint8_t>(value));
    }
    // Held bytes wholly fed and before the next search are dropped.
    const std::uint64_t fed_bit = body_fed_ * 8 + skip_;
    const std::uint64_t search_bit = search_from_ + skip_;
    const std::uint64_t keep_from = std::min(fed_bit, search_bit) / 8;
    if (!end_at_ && keep_from > held_first_ + 1) {
      const std::uint64_t drop = keep_from - 1 - held_first_;
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
      held_first_ += drop;
    }
  }

  bz_stream stream_{};
  bool in_stream_ = false;            // a stream has begun and not ended
  bool used_ = false;                 // the decoder has read a stream and must be made anew
  bool shifted_ = false;              // taken up inside the stream (DecodeShifted)
  std::optional<int> boundary_bits_;  // the last step ended at a block's start
  // Text of the last call not yet handed out, and what the call returned.
  std::vector<char> staged_;
  std::size_t staged_at_ = 0, staged_end_ = 0;
  std::optional<int> held_result_;

  // Block edges, in the positions of the mode.
  std::optional<std::uint64_t> stop_;  // the stop fed up to, not yet settled
  std::uint64_t search_from_ = 0;      // where the next stop is searched from
  bool text_ = false;                  // text came out since the last block's end
  std::size_t block_made_ = 0;         // text made of the block being decoded

  // From a stream's start.
  std::uint64_t stream_bytes_ = 0;
  std::uint8_t digit_ = '9';
  std::uint32_t combined_ = 0;  // combined CRC of the blocks before the last block edge
  bool combined_known_ = true;  // every block edge so far was found to the bit
  std::uint32_t block_crc_ = 0;
  // Where the block being decoded begins, in [block_from_, block_until_),
  // while its CRC is unread.
  std::optional<std::uint64_t> block_from_;
  std::uint64_t block_until_ = 0;

  // Taken up inside a stream.
  std::uint32_t combined_before_ = 0;    // combined CRC of the blocks before the place
  std::uint64_t blocks_ = 0;             // blocks ended since the place
  std::optional<std::uint64_t> end_at_;  // where the stream's end magic is, once found
  int skip_ = 0;                         // bits of held_'s first byte before the body
  std::uint64_t body_fed_ = 0;           // body bytes shifted into feed_
  std::vector<std::uint8_t> feed_;       // bytes for libbz2, not yet used by it

  // The last bytes used (from a stream's start), or the bytes taken and
  // not yet fed whole (taken up inside); held_first_ counts those dropped.
  std::vector<std::uint8_t> held_;
  std::uint64_t held_first_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveDecoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace marvetta
