// The fast line search: the results of SearchLinesReference (search.h) line
// for line, found without decoding the file block by block.
//
// Why it may skip the block reader. Every block edge the reader makes falls
// between two characters, so with the UTF-8 choices ("Default", "ANSI",
// "UTF-8"), "ASCII" and the UTF-16 choices the text it hands out is the
// whole file decoded in one piece, as long as no block is rejected:
//   - "Default"/"ANSI" (lenient UTF-8): never rejects; an ill-formed byte
//     becomes U+FFFD wherever the edges fall, since an edge never cuts a
//     character or a proper prefix of one.
//   - "UTF-8": the whole file after its mark must be well-formed; a file
//     that is not has rejected blocks, and the reader's blocks are followed
//     one by one on its raw bytes instead (utf8replay.h).
//   - "ASCII": one code unit per byte, never rejected.
//   - UTF-16: blocks are 4096-byte aligned, so every code unit is whole. An
//     odd last byte is dropped, but a last block of that one byte alone (a
//     file one byte longer than a multiple of 4096, or a mark and one byte)
//     is rejected: the flag is set, and the NextLine that reads it fails
//     (see fastsearch.cpp).
//   - "UTF-7" always goes to the reference, and so does anything whose
//     size says nothing of its content (a pipe, a file under /proc, an
//     empty file) or that cannot be read to its end.
// Line breaks (LF, CR LF, lone CR) are single bytes or units in all these
// encodings, so lines are found in the raw data; only the lines that match
// are converted. The search text is looked for in the encoded data, with
// the ASCII capitals folded on both sides, where its bytes can occur only
// where its characters do (SearchableInBytes in fastsearch.cpp); otherwise
// each line is decoded and tested.
//
// Both cores: the file is cut at line starts into parts of about
// `part_size` bytes, which the threads take in turn, reading the one open
// file in turns; a line never spans two parts, so their results simply
// follow each other, and each part's lines are handed on (SearchControl)
// as soon as it and every part before it are done.
//
// Safe from any thread; each call opens the file once, for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/search/search.h"
#include "core/text/encoding.h"

namespace marvetta {

struct FastSearchOptions {
  std::size_t read_size = std::size_t{1} << 20;       // bytes asked of each read
  std::uint64_t part_size = std::uint64_t{32} << 20;  // bytes of a part, taken by one thread
  unsigned threads = 0;  // at most this many threads; 0: one per processor
  // When set, told whether the reference search gave the outcome (a file
  // the fast paths cannot prove); for tests and benchmarks.
  bool* used_reference = nullptr;
};

// The same outcome as SearchLinesReference(path, text, case_sensitive,
// encoding), errors included; `options` change nothing in it.
SearchOutcome SearchLinesFast(const std::string& path, std::u16string_view text,
                              bool case_sensitive, Encoding encoding,
                              const FastSearchOptions& options = {},
                              const SearchControl& control = {});

}  // namespace marvetta
