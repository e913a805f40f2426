#include "core/text/newlines.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARVETTA_HAVE_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace marvetta {
namespace {

// Here n counts from `data`, which may be the tail of a larger block with only the remaining count
// wanted. An empty block never reaches memchr and reports offset 0.
NewlineSearch FindPortable(const char* data, std::size_t size, std::uint64_t n) {
  std::uint64_t seen = 0;
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    p = static_cast<const char*>(hit);
    // Tested before p moves on, so p is still the hit: "a\nb\n" with n = 2 hits at 1 and 3 and
    // returns offset 3.
    if (++seen == n) return {true, static_cast<std::size_t>(p - data), seen};
    ++p;
  }
  return {false, size, seen};
}

// The line feed unit as it reads from memory in the host's order.
std::uint16_t LineFeedUnit(bool big_endian) {
  // Laid out in memory order and then copied, so the value compares correctly with loaded units on
  // any host: big-endian text on a little-endian host gives 0x0A00.
  const unsigned char bytes[2] = {static_cast<unsigned char>(big_endian ? 0 : '\n'),
                                  static_cast<unsigned char>(big_endian ? '\n' : 0)};
  std::uint16_t unit;
  std::memcpy(&unit, bytes, 2);
  return unit;
}

NewlineSearch FindPortable16(const char* data, std::size_t size, std::uint64_t n,
                             std::uint16_t lf) {
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i + 2 <= size; i += 2) {
    std::uint16_t unit;
    std::memcpy(&unit, data + i, 2);
    if (unit == lf && ++seen == n) return {true, i, seen};
  }
  return {false, size, seen};
}

// ListNewlines and ListNewlines16 from byte `from` (a unit's start) on,
// `found` listed already.
std::size_t ListPortable(const char* data, std::size_t size, std::size_t from,
                         std::uint32_t* offsets, std::size_t found, std::size_t most) {
  const char* p = data + from;
  const char* end = data + size;
  while (found < most && p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    p = static_cast<const char*>(hit);
    offsets[found++] = static_cast<std::uint32_t>(p - data);
    ++p;
  }
  return found;
}

std::size_t ListPortable16(const char* data, std::size_t size, std::size_t from,
                           std::uint32_t* offsets, std::size_t found, std::size_t most,
                           std::uint16_t lf) {
  for (std::size_t i = from; found < most && i + 2 <= size; i += 2) {
    std::uint16_t unit;
    std::memcpy(&unit, data + i, 2);
    if (unit == lf) offsets[found++] = static_cast<std::uint32_t>(i);
  }
  return found;
}

#ifdef MARVETTA_HAVE_AVX2_PATH

// One bit per byte of data[0, 64) that is a line feed.
__attribute__((target("avx2"))) inline std::uint64_t NewlineMask64(const char* data) {
  const __m256i lf = _mm256_set1_epi8('\n');
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  // The mask comes back as a signed int; going through uint32_t keeps byte 31's bit from being
  // sign-extended over the upper half when the two are joined.
  auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)));
  auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)));
  return low_bits | (std::uint64_t{high_bits} << 32);
}

// Call only after HasAvx2 has returned true; elsewhere these instructions may fault.
__attribute__((target("avx2,popcnt,bmi"))) NewlineSearch FindAvx2(const char* data,
                                                                  std::size_t size,
                                                                  std::uint64_t n) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    std::uint64_t mask = NewlineMask64(data + i);
    auto here = static_cast<std::uint64_t>(_mm_popcnt_u64(mask));
    // `seen` stays below n here, so the difference is at least 1 and cannot wrap. With n = 5, seen
    // = 3 and mask bits 4, 9 and 20, bit 4 is dropped and the result is i + 9.
    if (here >= n - seen) {
      // The wanted one is in these 64 bytes: drop the lower set bits.
      for (std::uint64_t k = n - seen; k > 1; --k) mask &= mask - 1;
      return {true, i + _tzcnt_u64(mask), n};
    }
    seen += here;
  }
  // When nothing is found the tail's offset is size - i, so the sum below is `size`, as the
  // portable search gives.
  NewlineSearch tail = FindPortable(data + i, size - i, n - seen);
  return {tail.found, i + tail.offset, seen + tail.seen};
}

// Bit 2k set when unit k of data[0, 64) is the line feed `lf`.
__attribute__((target("avx2"))) inline std::uint64_t NewlineUnitMask64(const char* data,
                                                                       std::uint16_t lf) {
  const __m256i wanted = _mm256_set1_epi16(static_cast<short>(lf));
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(low, wanted)));
  auto high_bits =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(high, wanted)));
  // A matching unit sets the bits of both its bytes; keeping the even one makes popcount count it
  // once and tzcnt give its first byte. Unit 3 sets bits 6 and 7, and 6 stays.
  return (low_bits | (std::uint64_t{high_bits} << 32)) & 0x5555555555555555ull;
}

__attribute__((target("avx2,popcnt,bmi"))) NewlineSearch FindAvx2Units(const char* data,
                                                                       std::size_t size,
                                                                       std::uint64_t n,
                                                                       std::uint16_t lf) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    std::uint64_t mask = NewlineUnitMask64(data + i, lf);
    auto here = static_cast<std::uint64_t>(_mm_popcnt_u64(mask));
    if (here >= n - seen) {
      for (std::uint64_t k = n - seen; k > 1; --k) mask &= mask - 1;
      return {true, i + _tzcnt_u64(mask), n};
    }
    seen += here;
  }
  NewlineSearch tail = FindPortable16(data + i, size - i, n - seen, lf);
  return {tail.found, i + tail.offset, seen + tail.seen};
}

// The line feeds of data[0, size), bytes or (with kUnits) the 16-bit
// units `lf`, listed 64 bytes at a time; the rest as `tail` lists it.
template <bool kUnits, typename Tail>
__attribute__((target("avx2,popcnt,bmi"))) std::size_t ListAvx2(const char* data,
                                                               std::size_t size,
                                                               std::uint32_t* offsets,
                                                               std::size_t most, std::uint16_t lf,
                                                               const Tail& tail) {
  constexpr std::size_t kWritten = 2;
  std::size_t found = 0;
  std::size_t i = 0;
  for (; i + 64 <= size; i += 64) {
    std::uint64_t mask = kUnits ? NewlineUnitMask64(data + i, lf) : NewlineMask64(data + i);
    const auto here = static_cast<std::size_t>(_mm_popcnt_u64(mask));
    if (most - found < 64) {
      // Near the list's end: one at a time, up to `most`.
      for (; mask != 0; mask &= mask - 1) {
        offsets[found++] = static_cast<std::uint32_t>(i + _tzcnt_u64(mask));
        if (found == most) return found;
      }
      continue;
    }
    // The first two written whatever their number (a line of a log is
    // seldom shorter than 32 bytes), so the loop seldom guesses wrong;
    // those past `here` are written over next.
    std::uint32_t* out = offsets + found;
    for (std::size_t k = 0; k < kWritten; ++k, mask &= mask - 1)
      out[k] = static_cast<std::uint32_t>(i + _tzcnt_u64(mask));
    for (std::size_t k = kWritten; mask != 0; ++k, mask &= mask - 1)
      out[k] = static_cast<std::uint32_t>(i + _tzcnt_u64(mask));
    found += here;
  }
  return tail(i, found);
}

// Checks the same three features the search loops name in their target attributes; keep the two
// lists in step.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("bmi");
  return has;
}

#endif

}  // namespace

NewlineSearch FindNthNewline(const char* data, std::size_t size, std::uint64_t n) {
#ifdef MARVETTA_HAVE_AVX2_PATH
  if (HasAvx2()) return FindAvx2(data, size, n);
#endif
  return FindPortable(data, size, n);
}

NewlineSearch FindNthNewline16(const char* data, std::size_t size, std::uint64_t n,
                               bool big_endian) {
  const std::uint16_t lf = LineFeedUnit(big_endian);
#ifdef MARVETTA_HAVE_AVX2_PATH
  if (HasAvx2()) return FindAvx2Units(data, size, n, lf);
#endif
  return FindPortable16(data, size, n, lf);
}

std::size_t ListNewlines(const char* data, std::size_t size, std::uint32_t* offsets,
                         std::size_t most) {
  const auto tail = [&](std::size_t from, std::size_t found) {
    return ListPortable(data, size, from, offsets, found, most);
  };
#ifdef MARVETTA_HAVE_AVX2_PATH
  if (HasAvx2() && most > 0)
    return ListAvx2<false>(data, size, offsets, most, 0, tail);
#endif
  return tail(0, 0);
}

std::size_t ListNewlines16(const char* data, std::size_t size, std::uint32_t* offsets,
                           std::size_t most, bool big_endian) {
  const std::uint16_t lf = LineFeedUnit(big_endian);
  const auto tail = [&](std::size_t from, std::size_t found) {
    return ListPortable16(data, size, from, offsets, found, most, lf);
  };
#ifdef MARVETTA_HAVE_AVX2_PATH
  if (HasAvx2() && most > 0)
    return ListAvx2<true>(data, size, offsets, most, lf, tail);
#endif
  return tail(0, 0);
}

}  // namespace marvetta
