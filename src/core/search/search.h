// The line search: every line of a file, as TLineReader splits and decodes
// it, that contains a text, or that a regular expression matches
// (regex.h), collected in file order.
//
// A line matches when
//   - the text is empty (every line, empty ones included);
//   - case_sensitive: the text's UTF-16 code units occur in the line's;
//   - otherwise: the same after "A".."Z" are made "a".."z" on both sides;
//     nothing else is folded ("É" does not find "é").
// A line longer than kLongLineBytes is matched by a regular expression on
// its first part only, and kept cut (longline.h).
// Each line found keeps the number of the file line it begins on, counted
// from 0 as the list counts lines: the line feeds before it (TLineReader's
// LineNumber). Lines split at a lone CR share their line's number.
// read_failed is set when a block was rejected (an "Encoding mismatch"):
// a failed NextLine still counts as one (empty) line, so with an empty
// text it adds one empty result; a failed AtEndOfData adds nothing. A read
// error of the file counts as its end and is not a failure.
//
// A search can run beside its caller (SearchControl): it reports its
// progress, hands on the lines it finds in pieces as it goes, in file
// order, and ends early when asked to, with the lines found before that
// point: always a run of the file's matching lines from its start.
//
// Pure over the file; safe from any thread (each call has its own reader).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/search/regex.h"
#include "core/search/resultstore.h"
#include "core/source/archiveindex.h"
#include "core/source/logfiles.h"
#include "core/text/encoding.h"
#include "core/work/progress.h"
#include "platform/platform.h"

namespace marvetta {

// What the caller of a search sees of it while it runs, and how it stops
// it. Every field may be left empty. The functions are called from the
// search's own threads, one call at a time, and must not throw.
struct SearchControl {
  // A stop requested here ends the search within one read (about 1 MiB per
  // thread); the outcome then says `stopped`.
  std::stop_token stop;
  // Bytes of the file searched and to search (ProgressMeter's pace).
  ProgressReport progress;
  // When set, the lines found are handed on here, piece by piece, in file
  // order, instead of kept in the outcome; each piece may be kept.
  std::function<void(ResultStore&& lines)> deliver;
  // When set, called when the lines handed on so far are void: a faster
  // path gave up on the file and a slower one searches it again from its
  // start, handing on every line anew. Called on the search's calling
  // thread; it may throw to end the search there.
  std::function<void()> restart;
  // When set, the lines found are handed on here as text instead, kept
  // nowhere: piece by piece, in file order, in UTF-8 (a lone surrogate as
  // U+FFFD), each line followed by LF. A piece holds whole lines.
  std::function<void(std::string_view text)> write;
  // When set to the very file searched, lines found thick and fast whose
  // text is the file's own bytes may be kept as their places in it
  // (ResultStore::append_placed) rather than as their text.
  std::shared_ptr<platform::ReadOnlyFile> place_in;
  // Count the lines found, keep none (the outcome's lines stay empty and
  // nothing is delivered or written).
  bool count_only = false;
};

struct SearchOutcome {
  ResultStore lines;         // the lines found, unless delivered, written or only counted
  std::uint64_t found = 0;   // how many lines were found
  bool read_failed = false;  // some block was rejected by the decoder
  bool stopped = false;      // ended early at the caller's request
  // Regular expressions only: lines that reached a match limit and so
  // count as not matching. A fast search may skip lines that cannot match
  // without asking the pattern, so it counts no more than the reference.
  std::uint64_t limit_hits = 0;
  // Lines longer than kLongLineBytes (longline.h): with a regular
  // expression, those it was matched on the first part of (a fast search
  // counts no more than the reference, as for limit_hits); with a text,
  // those kept cut (none when only counting).
  std::uint64_t long_lines = 0;
  // A compressed file's checkpoints as the fast search made or found them,
  // which tell how its text ended (null for a plain file, and where the
  // search went another way).
  std::shared_ptr<const ArchiveIndex> archive;
};

// Opens `path` read-only for a search. Throws std::runtime_error
// "Cannot open file "<path>". <reason>" when it cannot be opened.
platform::ReadOnlyFile OpenFileToSearch(const std::string& path);
// The same for each file of a log (source/logfiles.h), oldest first.
LogFiles OpenLogToSearch(const LogPaths& paths);

// Follows TLineReader step by step: the reference every faster path must
// match line for line. The path form opens the file with OpenFileToSearch;
// the other reads a file the caller opened, from its first byte.
// When memory runs out while a line is added, the search ends there with the
// lines found so far.
SearchOutcome SearchLinesReference(const LogPaths& path, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control = {});
SearchOutcome SearchLinesReference(const LogFiles& file, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control = {});

// The reference over the stretch [begin, end) of a file the caller opened
// (both line starts, or `end` past the file's end): the lines TLineReader
// gives when it reads those bytes as a file of their own, numbered from
// `first_line`. The decoder's mark is looked for only when `begin` is 0.
// Where the decoder rejects no block near it, these are the lines a search
// of the whole file finds there; a rejected block is cut from `begin` on,
// not where the whole file's reader would have cut it.
SearchOutcome SearchStretchReference(platform::ReadOnlyFile& file, std::uint64_t begin,
                                     std::uint64_t end, std::int64_t first_line,
                                     std::u16string_view text, bool case_sensitive,
                                     Encoding encoding, const SearchControl& control = {});
SearchOutcome SearchStretchMatchingReference(platform::ReadOnlyFile& file, std::uint64_t begin,
                                             std::uint64_t end, std::int64_t first_line,
                                             const Regex& pattern, Encoding encoding,
                                             const SearchControl& control = {});

// The production search (the window and the tool call the file form): the
// same results as SearchLinesReference, by the fastest path there is. A
// caller that changes anything before the search opens the file first and
// searches that open file, so that a failed open finds nothing changed and
// the file searched is the one it opened.
SearchOutcome SearchLines(const LogFiles& file, std::u16string_view text,
                          bool case_sensitive, Encoding encoding,
                          const SearchControl& control = {});
SearchOutcome SearchLines(const LogPaths& path, std::u16string_view text, bool case_sensitive,
                          Encoding encoding, const SearchControl& control = {});

// The same two searches with each line tested by a pattern (regex.h).
SearchOutcome SearchLinesMatchingReference(const std::string& path, const Regex& pattern,
                                           Encoding encoding, const SearchControl& control = {});
SearchOutcome SearchLinesMatchingReference(const LogFiles& file, const Regex& pattern,
                                           Encoding encoding, const SearchControl& control = {});
SearchOutcome SearchLinesMatching(const LogFiles& file, const Regex& pattern,
                                  Encoding encoding, const SearchControl& control = {});

// "A".."Z" to "a".."z", everything else as it is.
std::u16string FoldAsciiCapitals(std::u16string_view text);

}  // namespace marvetta
