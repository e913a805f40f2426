// The inner loop of every pass over a log file: finding line feeds in a
// block of bytes. On x86-64 processors with AVX2 it compares 64 bytes at a
// time (chosen once, at the first call); elsewhere it walks with memchr.
// Only LF (0x0A) counts: a CR, or an LF byte inside a UTF-16 character,
// is a byte like any other here. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marvetta {

struct NewlineSearch {
  bool found;          // the n-th line feed is in the block
  std::size_t offset;  // where it is when found; the block's size otherwise
  std::uint64_t seen;  // line feeds passed: n when found, all in the block otherwise
};

// Looks for the n-th line feed (n >= 1) in data[0, size).
NewlineSearch FindNthNewline(const char* data, std::size_t size, std::uint64_t n);

// The number of line feeds in data[0, size).
inline std::uint64_t CountNewlines(const char* data, std::size_t size) {
  return FindNthNewline(data, size, UINT64_MAX).seen;
}

}  // namespace marvetta
