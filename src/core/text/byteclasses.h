// Which bytes of a block of 32 are word bytes and which are ASCII letters,
// one bit per byte, for scans that look at words (a line's level) and
// would rather not look at every byte to find them.
//
// A word byte is an ASCII letter, a digit, "_", or any byte of 0x80 and
// above (every byte of a non-ASCII character joins a word, as grep -w and
// rg -w see words). On x86-64 (Windows too) the block is classified with
// SSE2, which every such processor has, so the choice is made when
// compiling; elsewhere a plain loop does it. ClassifyBytesPortable is that
// loop on every machine, for the tests that hold the two equal. Pure; safe
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#define MARVETTA_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace marvetta {

inline constexpr std::size_t kClassifiedBytes = 32;

struct ByteClasses {
  std::uint32_t word = 0;    // bit i: p[i] is a word byte
  std::uint32_t letter = 0;  // bit i: p[i] is "A" to "Z" or "a" to "z"
};

inline ByteClasses ClassifyBytesPortable(const unsigned char* p) {
  ByteClasses classes;
  for (std::size_t i = 0; i < kClassifiedBytes; ++i) {
    const unsigned c = p[i];
    const bool letter = (c | 0x20u) - 'a' < 26u;
    const bool word = letter || c - '0' < 10u || c == '_' || c >= 0x80;
    classes.word |= std::uint32_t{word} << i;
    classes.letter |= std::uint32_t{letter} << i;
  }
  return classes;
}

#ifdef MARVETTA_HAVE_SSE2
namespace byteclasses_detail {

// The classes of p[0, 16), in the low 16 bits.
inline ByteClasses Classify16(const unsigned char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Unsigned "c - low < n" as a signed compare: c - low - 128 < n - 128.
  const __m128i letter_offset = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)),
                                             _mm_set1_epi8(static_cast<char>('a' + 128)));
  const __m128i letter = _mm_cmplt_epi8(letter_offset, _mm_set1_epi8(static_cast<char>(26 - 128)));
  const __m128i digit_offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>('0' + 128)));
  const __m128i digit = _mm_cmplt_epi8(digit_offset, _mm_set1_epi8(static_cast<char>(10 - 128)));
  const __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
  // A byte of 0x80 or above has its top bit set already.
  const __m128i word = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(underscore, bytes));
  return {static_cast<std::uint32_t>(_mm_movemask_epi8(word)),
          static_cast<std::uint32_t>(_mm_movemask_epi8(letter))};
}

}  // namespace byteclasses_detail
#endif

// The classes of p[0, kClassifiedBytes), all of which must be readable.
inline ByteClasses ClassifyBytes(const unsigned char* p) {
#ifdef MARVETTA_HAVE_SSE2
  const ByteClasses low = byteclasses_detail::Classify16(p);
  const ByteClasses high = byteclasses_detail::Classify16(p + 16);
  return {low.word | high.word << 16, low.letter | high.letter << 16};
#else
  return ClassifyBytesPortable(p);
#endif
}

}  // namespace marvetta
