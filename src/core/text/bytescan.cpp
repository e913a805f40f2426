#include "core/text/bytescan.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARVETTA_HAVE_AVX2 1
#include <immintrin.h>
#define MARVETTA_AVX2 __attribute__((target("avx2")))
#endif

namespace marvetta::scan {

namespace {

bool UseAvx2(Kernel kernel) {
  switch (kernel) {
    case Kernel::kPortable:
      return false;
    case Kernel::kAvx2:
      return true;
    case Kernel::kBest:
      break;
  }
  return Avx2Available();
}

char16_t Swap(char16_t unit) { return static_cast<char16_t>(unit << 8 | unit >> 8); }

// A lane as the unit it stands for, and back.
template <typename Lane>
char16_t UnitOf(Lane lane, bool swapped) {
  if constexpr (sizeof(Lane) == 1) {
    return lane;
  } else {
    return swapped ? Swap(lane) : lane;
  }
}

template <typename Lane>
Lane LaneOf(char16_t unit, bool swapped) {
  if constexpr (sizeof(Lane) == 1) {
    return static_cast<Lane>(unit);
  } else {
    return swapped ? Swap(unit) : unit;
  }
}

char16_t FoldUnit(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20) : unit;
}

// How common a unit is in log text, higher for more common (a rough
// ranking, rarest first): the vector
// filter probes the rarest inner position of the needle besides its ends.
int Commonness(char16_t unit) {
  static constexpr std::u16string_view kByFrequency =
      u"\"'|()[]_=,/ZQXJKVBYWGPFMUCDLHRSNIOATEzqxjkvbywgpfmucdlhrsnioate-:.0123456789 ";
  if (unit >= 0x80) return -1;
  std::size_t at = kByFrequency.find(unit);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// The length of the well-formed UTF-8 sequence that begins at `p` with a
// byte of 0x80 or above, or 0 when it is ill-formed or cut by `end`.
std::size_t SequenceLength(const std::uint8_t* p, const std::uint8_t* end) {
  std::uint8_t lead = p[0];
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return length;
}

// ---- portable kernels ----

template <typename Lane>
const Lane* FindBreakPortable(const Lane* p, const Lane* end, Lane lf, Lane cr) {
  // An empty range may be two null pointers, which memchr must not see.
  if (p == end) return end;
  if constexpr (sizeof(Lane) == 1) {
    // The common case is an LF-only file: memchr first, CR in what it skipped.
    const void* at_lf = std::memchr(p, lf, static_cast<std::size_t>(end - p));
    const Lane* limit = at_lf ? static_cast<const Lane*>(at_lf) : end;
    const void* at_cr = std::memchr(p, cr, static_cast<std::size_t>(limit - p));
    return at_cr ? static_cast<const Lane*>(at_cr) : limit;
  } else {
    for (; p < end; ++p)
      if (*p == lf || *p == cr) return p;
    return end;
  }
}

template <typename Lane>
const Lane* FindLastBreakPortable(const Lane* begin, const Lane* p, Lane lf, Lane cr) {
  while (p > begin) {
    --p;
    if (*p == lf || *p == cr) return p;
  }
  return nullptr;
}

bool IsWellFormedUtf8Portable(const std::uint8_t* p, const std::uint8_t* end) {
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = SequenceLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// ---- AVX2 kernels ----

#ifdef MARVETTA_HAVE_AVX2

template <typename Lane>
MARVETTA_AVX2 __m256i Broadcast(Lane lane) {
  if constexpr (sizeof(Lane) == 1)
    return _mm256_set1_epi8(static_cast<char>(lane));
  else
    return _mm256_set1_epi16(static_cast<short>(lane));
}

template <typename Lane>
MARVETTA_AVX2 __m256i Equal(__m256i a, __m256i b) {
  if constexpr (sizeof(Lane) == 1)
    return _mm256_cmpeq_epi8(a, b);
  else
    return _mm256_cmpeq_epi16(a, b);
}

// One bit per lane of a compare result: the lowest bit of the lane's bytes.
template <typename Lane>
MARVETTA_AVX2 std::uint32_t LaneBits(__m256i compared) {
  auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(compared));
  if constexpr (sizeof(Lane) == 2) bits &= 0x55555555u;
  return bits;
}

template <typename Lane>
MARVETTA_AVX2 __m256i Load(const Lane* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <typename Lane>
MARVETTA_AVX2 const Lane* FindBreakAvx2(const Lane* p, const Lane* end, Lane lf, Lane cr) {
  constexpr std::ptrdiff_t kLanes = 32 / sizeof(Lane);
  const __m256i vlf = Broadcast(lf), vcr = Broadcast(cr);
  for (; end - p >= kLanes; p += kLanes) {
    __m256i v = Load(p);
    std::uint32_t bits = LaneBits<Lane>(_mm256_or_si256(Equal<Lane>(v, vlf), Equal<Lane>(v, vcr)));
    if (bits) return p + std::countr_zero(bits) / sizeof(Lane);
  }
  return FindBreakPortable(p, end, lf, cr);
}

template <typename Lane>
MARVETTA_AVX2 const Lane* FindLastBreakAvx2(const Lane* begin, const Lane* p, Lane lf, Lane cr) {
  constexpr std::ptrdiff_t kLanes = 32 / sizeof(Lane);
  const __m256i vlf = Broadcast(lf), vcr = Broadcast(cr);
  for (; p - begin >= kLanes; p -= kLanes) {
    __m256i v = Load(p - kLanes);
    std::uint32_t bits = LaneBits<Lane>(_mm256_or_si256(Equal<Lane>(v, vlf), Equal<Lane>(v, vcr)));
    if (bits) return p - kLanes + (31 - std::countl_zero(bits)) / sizeof(Lane);
  }
  return FindLastBreakPortable(begin, p, lf, cr);
}

// A 16-entry table in both halves of a vector, for _mm256_shuffle_epi8.
MARVETTA_AVX2 __m256i NibbleTable(const std::uint8_t (&entries)[16]) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
}

// Well-formed UTF-8, 32 bytes at a time, by looking each byte up with the
// byte before it: every ill-formed pair of neighbours is one of a few
// kinds, and three tables (the high and low half of the first byte, the
// high half of the second) each give the kinds that half allows; a pair is
// ill-formed when all three agree on a kind. Two continuation bytes in a
// row are right exactly where the byte two or three back opened a three- or
// four-byte character. (The approach of Keiser and Lemire, "Validating
// UTF-8 in less than one instruction per byte".)
MARVETTA_AVX2 bool IsWellFormedUtf8Avx2(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint8_t kTooShort = 1 << 0;      // a lead byte not followed by a continuation
  constexpr std::uint8_t kTooLong = 1 << 1;       // a continuation after an ASCII byte
  constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
  constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90..BF, F5..FF 90..BF
  constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
  constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0..C1 followed by a continuation
  constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
  constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F (a bit shared: the low half of
                                                  // the first byte tells the two apart)
  constexpr std::uint8_t kTwoConts = 1 << 7;      // a continuation after a continuation
  // Kinds that the low half of the first byte does not decide.
  constexpr std::uint8_t kAnyLow = kTooShort | kTooLong | kTwoConts;
  // clang-format off
  constexpr std::uint8_t kFirstHigh[16] = {
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTwoConts, kTwoConts, kTwoConts, kTwoConts,
      kTooShort | kOverlong2,
      kTooShort,
      kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  constexpr std::uint8_t kBig = kAnyLow | kTooLarge | kTooLarge1000;  // F5..FF
  constexpr std::uint8_t kFirstLow[16] = {
      kAnyLow | kOverlong2 | kOverlong3 | kOverlong4,
      kAnyLow | kOverlong2,
      kAnyLow,
      kAnyLow,
      kAnyLow | kTooLarge,
      kBig, kBig, kBig, kBig, kBig, kBig, kBig, kBig,
      kBig | kSurrogate,
      kBig, kBig};
  constexpr std::uint8_t kContinuation = kTooLong | kOverlong2 | kTwoConts;
  constexpr std::uint8_t kSecondHigh[16] = {
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4,  // 80..8F
      kContinuation | kOverlong3 | kTooLarge,                   // 90..9F
      kContinuation | kSurrogate | kTooLarge,                   // A0..AF
      kContinuation | kSurrogate | kTooLarge,                   // B0..BF
      kTooShort, kTooShort, kTooShort, kTooShort};
  // clang-format on
  const __m256i first_high = NibbleTable(kFirstHigh);
  const __m256i first_low = NibbleTable(kFirstLow);
  const __m256i second_high = NibbleTable(kSecondHigh);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const std::uint8_t* begin = p;
  __m256i previous = _mm256_setzero_si256();  // what lies before `begin` counts as ASCII
  __m256i errors = _mm256_setzero_si256();
  bool previous_ascii = true;
  for (; end - p >= 32; p += 32) {
    const __m256i input = Load(p);
    const bool ascii = _mm256_movemask_epi8(input) == 0;
    if (!ascii || !previous_ascii) {
      // The bytes one, two and three before each byte.
      const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
      const __m256i before1 = _mm256_alignr_epi8(input, carried, 15);
      const __m256i before2 = _mm256_alignr_epi8(input, carried, 14);
      const __m256i before3 = _mm256_alignr_epi8(input, carried, 13);
      const __m256i kinds = _mm256_and_si256(
          _mm256_and_si256(_mm256_shuffle_epi8(
                               first_high, _mm256_and_si256(_mm256_srli_epi16(before1, 4), nibble)),
                           _mm256_shuffle_epi8(first_low, _mm256_and_si256(before1, nibble))),
          _mm256_shuffle_epi8(second_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
      // 0x80 where a continuation must come: two after E0..FF, three after F0..FF.
      const __m256i must_continue = _mm256_and_si256(
          _mm256_or_si256(_mm256_subs_epu8(before2, _mm256_set1_epi8(0xE0 - 0x80)),
                          _mm256_subs_epu8(before3, _mm256_set1_epi8(0xF0 - 0x80))),
          _mm256_set1_epi8(static_cast<char>(0x80)));
      errors = _mm256_or_si256(errors, _mm256_xor_si256(kinds, must_continue));
    }
    previous = input;
    previous_ascii = ascii;
  }
  if (!_mm256_testz_si256(errors, errors)) return false;
  // The rest, from the first byte of the last character the loop may have
  // left open (at most three bytes back).
  const std::uint8_t* from = p;
  for (const std::uint8_t* back = p; back > begin && p - back < 3;) {
    --back;
    if ((*back & 0xC0) != 0x80) {
      from = back;
      break;
    }
  }
  return IsWellFormedUtf8Portable(from, end);
}

#endif  // MARVETTA_HAVE_AVX2

}  // namespace

bool Avx2Available() {
#ifdef MARVETTA_HAVE_AVX2
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

template <typename Lane>
const Lane* FindBreak(const Lane* begin, const Lane* end, Lane lf, Lane cr, Kernel kernel) {
#ifdef MARVETTA_HAVE_AVX2
  if (UseAvx2(kernel)) return FindBreakAvx2(begin, end, lf, cr);
#else
  (void)kernel;
#endif
  return FindBreakPortable(begin, end, lf, cr);
}

template <typename Lane>
const Lane* FindLastBreak(const Lane* begin, const Lane* end, Lane lf, Lane cr, Kernel kernel) {
#ifdef MARVETTA_HAVE_AVX2
  if (UseAvx2(kernel)) return FindLastBreakAvx2(begin, end, lf, cr);
#else
  (void)kernel;
#endif
  return FindLastBreakPortable(begin, end, lf, cr);
}

bool IsWellFormedUtf8(const std::uint8_t* begin, const std::uint8_t* end, Kernel kernel) {
#ifdef MARVETTA_HAVE_AVX2
  if (UseAvx2(kernel)) return IsWellFormedUtf8Avx2(begin, end);
#else
  (void)kernel;
#endif
  return IsWellFormedUtf8Portable(begin, end);
}

bool IsAscii(const std::uint8_t* p, const std::uint8_t* end) {
  std::uint64_t high = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; p < end; ++p) high |= *p;
  return (high & 0x8080808080808080u) == 0;
}

// ---- Finder ----

template <typename Lane>
Finder<Lane>::Finder(std::span<const Lane> needle, bool fold, bool swapped, Kernel kernel)
    : fold_(fold), swapped_(swapped), avx2_(UseAvx2(kernel)) {
  for (Lane unit : needle) {  // plain units, not lanes
    needle_.push_back(LaneOf<Lane>(fold ? FoldUnit(unit) : unit, swapped));
  }
  // Probe the two ends and the rarest position between them.
  std::size_t last = needle_.size() - 1;
  std::size_t inner = last / 2;
  for (std::size_t i = 1; i < last; ++i)
    if (Commonness(UnitOf(needle_[i], swapped)) < Commonness(UnitOf(needle_[inner], swapped)))
      inner = i;
  for (std::size_t offset : {std::size_t{0}, inner, last}) {
    char16_t unit = UnitOf(needle_[offset], swapped);
    bool letter = fold && unit >= u'a' && unit <= u'z';
    probes_[probe_count_++] = {offset, letter ? LaneOf<Lane>(0x20, swapped) : Lane{0},
                               needle_[offset]};
  }
}

template <typename Lane>
bool Finder<Lane>::MatchesAt(const Lane* at) const {
  if (!fold_) return std::memcmp(at, needle_.data(), needle_.size() * sizeof(Lane)) == 0;
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if (LaneOf<Lane>(FoldUnit(UnitOf(at[i], swapped_)), swapped_) != needle_[i]) return false;
  return true;
}

template <typename Lane>
const Lane* Finder<Lane>::FindPortable(const Lane* begin, const Lane* end) const {
  if (end - begin < static_cast<std::ptrdiff_t>(needle_.size())) return nullptr;
  const Lane* last_start = end - needle_.size();
  const Probe& probe = probes_[2];
  for (const Lane* p = begin; p <= last_start; ++p)
    if (static_cast<Lane>(p[probe.offset] | probe.or_mask) == probe.value && MatchesAt(p)) return p;
  return nullptr;
}

#ifdef MARVETTA_HAVE_AVX2
template <typename Lane>
MARVETTA_AVX2 const Lane* Finder<Lane>::FindAvx2(const Lane* begin, const Lane* end) const {
  constexpr std::ptrdiff_t kLanes = 32 / sizeof(Lane);
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(needle_.size());
  if (end - begin < n) return nullptr;
  __m256i masks[3], values[3];
  for (int k = 0; k < 3; ++k) {
    masks[k] = Broadcast(probes_[k].or_mask);
    values[k] = Broadcast(probes_[k].value);
  }
  const Lane* p = begin;
  // Every load of the loop stays inside [begin, end): the farthest probe
  // is at n - 1, so a full vector of starts needs kLanes + n - 1 lanes.
  for (; end - p >= kLanes + n - 1; p += kLanes) {
    __m256i hit = _mm256_and_si256(
        Equal<Lane>(_mm256_or_si256(Load(p + probes_[0].offset), masks[0]), values[0]),
        Equal<Lane>(_mm256_or_si256(Load(p + probes_[1].offset), masks[1]), values[1]));
    hit = _mm256_and_si256(
        hit, Equal<Lane>(_mm256_or_si256(Load(p + probes_[2].offset), masks[2]), values[2]));
    for (std::uint32_t bits = LaneBits<Lane>(hit); bits; bits &= bits - 1) {
      const Lane* candidate = p + std::countr_zero(bits) / sizeof(Lane);
      if (MatchesAt(candidate)) return candidate;
    }
  }
  return FindPortable(p, end);
}
#else
template <typename Lane>
const Lane* Finder<Lane>::FindAvx2(const Lane* begin, const Lane* end) const {
  return FindPortable(begin, end);
}
#endif

template <typename Lane>
const Lane* Finder<Lane>::Find(const Lane* begin, const Lane* end) const {
  return avx2_ ? FindAvx2(begin, end) : FindPortable(begin, end);
}

template const std::uint8_t* FindBreak(const std::uint8_t*, const std::uint8_t*, std::uint8_t,
                                       std::uint8_t, Kernel);
template const char16_t* FindBreak(const char16_t*, const char16_t*, char16_t, char16_t, Kernel);
template const std::uint8_t* FindLastBreak(const std::uint8_t*, const std::uint8_t*, std::uint8_t,
                                           std::uint8_t, Kernel);
template const char16_t* FindLastBreak(const char16_t*, const char16_t*, char16_t, char16_t,
                                       Kernel);
template class Finder<std::uint8_t>;
template class Finder<char16_t>;

}  // namespace marvetta::scan
