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
// Where the caller shares the file it opened (SearchControl::place_in), the
// lines found among one read whose bytes are their text are kept as their
// places in it when they are many (FastSearchOptions::placed_bytes), not
// as text: finding most lines then costs little more than counting them.
//
// A line longer than FastSearchOptions::hold_bytes is not held whole: it is
// read through in pieces, a text being looked for across each seam of two
// (the last units of one piece are kept before the next), while its first
// kLongLineBytes and a little more are kept for a regular expression and
// for the results (longline.h). A part's memory stays within a few times
// hold_bytes whatever its lines. (The reference, and the replay of a
// "UTF-8" file with ill-formed bytes, hold each line whole.)
//
// Safe from any thread; a call reads only the one file opened for it (by
// itself or by its caller), even when its name goes to another file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/search/regex.h"
#include "core/search/search.h"
#include "core/text/encoding.h"
#include "platform/platform.h"

namespace marvetta {

struct FastSearchOptions {
  std::size_t read_size = std::size_t{1} << 20;       // bytes asked of each read
  std::uint64_t part_size = std::uint64_t{32} << 20;  // bytes of a part, taken by one thread
  unsigned threads = 0;  // at most this many threads; 0: one per processor
  // With SearchControl::place_in, the lines found among one read are kept
  // as their places in the file when they hold at least this many bytes;
  // fewer are kept as text, which costs little and needs the file no more.
  std::size_t placed_bytes = ResultStore::kBlockBytes;
  // A line longer than this is read through in pieces rather than held
  // whole.
  std::size_t hold_bytes = std::size_t{8} << 20;
  // A compressed file that no count has decompressed is searched as it is
  // decompressed, about this much of its text at a time.
  std::uint64_t archive_stretch = std::uint64_t{16} << 20;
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

// The same over a file the caller opened; it is read from its first byte.
SearchOutcome SearchLinesFast(const LogFiles& file, std::u16string_view text,
                              bool case_sensitive, Encoding encoding,
                              const FastSearchOptions& options = {},
                              const SearchControl& control = {});

// The same outcome as SearchLinesMatchingReference(path, pattern,
// encoding), but for limit_hits (search.h). Lines are cut and decoded as
// for a text; where the pattern holds literals one of which every match
// must hold, only the lines that hold one are given to the pattern
// (regexprefilter.h).
SearchOutcome SearchLinesMatchingFast(const std::string& path, const Regex& pattern,
                                      Encoding encoding, const FastSearchOptions& options = {},
                                      const SearchControl& control = {});
SearchOutcome SearchLinesMatchingFast(const LogFiles& file, const Regex& pattern,
                                      Encoding encoding, const FastSearchOptions& options = {},
                                      const SearchControl& control = {});

// The fast search over stretches of one open file, for stepping from a line
// to the next or previous one that holds the text (findnext.h). Offsets are
// the file's bytes; a line's number counts the line feeds before it, as
// ResultStore's file lines do. What it finds is what SearchLinesReference
// finds in the stretch, or it says that it cannot prove that: for "UTF-7",
// a file that is not a regular one, or (with "UTF-8") ill-formed bytes in or
// near the stretch. One thread at a time; it holds the file open.
class LineFinder {
 public:
  enum class Pick { kFirst, kLast };
  struct Found {
    std::int64_t line = -1;       // counted from the stretch's first line; -1: none
    std::int64_t line_feeds = 0;  // in the stretch (up to the line, kFirst)
  };

  // Throws std::runtime_error "Cannot open file "<path>". <reason>".
  LineFinder(const LogPaths& path, std::u16string_view text, bool case_sensitive,
             Encoding encoding, const FastSearchOptions& options = {});
  // The same for the lines `pattern` matches; `pattern` must outlive it.
  LineFinder(const LogPaths& path, const Regex& pattern, Encoding encoding,
             const FastSearchOptions& options = {});
  // The same two over a file the caller opened, which must outlive it.
  LineFinder(platform::ReadOnlyFile& file, std::u16string_view text, bool case_sensitive,
             Encoding encoding, const FastSearchOptions& options = {});
  LineFinder(platform::ReadOnlyFile& file, const Regex& pattern, Encoding encoding,
             const FastSearchOptions& options = {});
  ~LineFinder();
  LineFinder(const LineFinder&) = delete;
  LineFinder& operator=(const LineFinder&) = delete;

  // False when Find can never prove anything here (see above).
  bool usable() const;
  // The data: after the decoder's own mark; for UTF-16 whole code units.
  std::uint64_t data_begin() const;
  std::uint64_t data_end() const;

  // Whether a file line begins at `offset`: the data's start, or right
  // after a line feed of the encoding.
  bool IsLineStart(std::uint64_t offset);
  // Right after the `count`-th line feed in [from, to); nullopt when there
  // are fewer (`from` itself for 0). UTF-16 units are counted from the
  // data's start.
  std::optional<std::uint64_t> AfterLineFeeds(std::uint64_t from, std::uint64_t to,
                                              std::uint64_t count);
  // Where the line after the one at `from` begins, or `to` when it does
  // not begin before `to`.
  std::uint64_t NextLineStart(std::uint64_t from, std::uint64_t to) {
    return AfterLineFeeds(from, to, 1).value_or(to);
  }

  // Of the lines that begin in [begin, end), both line starts or `end` the
  // data's end, the first or the last that holds the text; nullopt when this
  // cannot be proven.
  std::optional<Found> Find(std::uint64_t begin, std::uint64_t end, Pick pick);

  // Every line that begins in [begin, end) (as for Find) and holds the
  // text, handed to `control` as a search hands them on, numbered from
  // `first_line` (that of `begin`); nullopt, with nothing handed on, when
  // this cannot be proven. With "UTF-8" the bytes before `begin` must be
  // well-formed too, as far as a block of the reader reaches: what comes
  // after `end` is not looked at.
  std::optional<SearchOutcome> FindAll(std::uint64_t begin, std::uint64_t end,
                                       std::int64_t first_line, const SearchControl& control);

  struct LineFeeds {
    std::uint64_t count = 0;       // in the stretch
    std::uint64_t after_last = 0;  // right after the last of them; the stretch's start if none
  };
  // The line feeds of the encoding in [from, to) (`from` a line start), up
  // to the data's end or a read that fails.
  LineFeeds LineFeedsIn(std::uint64_t from, std::uint64_t to);

 private:
  void Begin(const LogFiles& file, std::u16string_view text, bool case_sensitive,
             Encoding encoding, const FastSearchOptions& options);
  void UsePattern(const Regex& pattern);
  bool WellFormedBefore(std::uint64_t begin);
  bool WellFormedAround(std::uint64_t begin, std::uint64_t end);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marvetta
