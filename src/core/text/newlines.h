// The inner loop of every pass over a log file: finding line feeds in a
// block of bytes. On x86-64 processors with AVX2 it compares 64 bytes at a
// time (chosen once, at the first call); elsewhere it walks with memchr.
// Only LF (0x0A) counts: a CR, or an LF byte inside a UTF-16 character,
// is a byte like any other here; FindNthNewline16 looks for the UTF-16
// unit instead. Pure functions; safe from any thread.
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

// The same over UTF-16 text: data[0, size) holds whole 16-bit units
// (`size` is even) in the given byte order, and a line feed is the unit
// 0x000A; `offset` is where that unit's first byte is. A 0x0A byte that is
// half of another unit is no line feed.
NewlineSearch FindNthNewline16(const char* data, std::size_t size, std::uint64_t n,
                               bool big_endian);

// The offsets of the line feeds in data[0, size) (`size` under 4 GiB), in
// order, into `offsets`, at most `most` of them; returns how many. A pass
// that wants every line's end lists them with the count's search, a block
// at a time, and goes on after the last one listed when `most` were found.
std::size_t ListNewlines(const char* data, std::size_t size, std::uint32_t* offsets,
                         std::size_t most);

// The same over UTF-16 text, as FindNthNewline16 reads it.
std::size_t ListNewlines16(const char* data, std::size_t size, std::uint32_t* offsets,
                           std::size_t most, bool big_endian);

}  // namespace marvetta
