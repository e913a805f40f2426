// Searching only what was appended to a log: the lines a search would find
// in the bytes written after the last line end an earlier search saw, with
// their numbers in the whole file, so that a followed log's results grow
// with it without the file being read again from its start.
//
// A search that stopped at `from` (a line start: the file's first byte, or
// right after a line feed; its line number counted in line feeds as the
// line index counts them, 16-bit units for UTF-16) goes on from there to
// the file's last line feed now. A last line that no line feed has ended
// yet waits for one: it is searched by the call that first sees it ended,
// so a CR LF written in two pieces, or a character (UTF-8 bytes, a UTF-16
// unit) cut by a write, is never split. The outcome says where the next
// call starts. Stepping from {0, 0} to each outcome's `next` in turn, the
// lines found follow each other exactly as one search of the file up to
// its last line feed finds them (SearchLines and SearchLinesMatching), in
// every encoding, for a text and for a regular expression: line breaks
// (LF, CR LF, lone CR) and every decoder start afresh after a line feed.
// The one exception is a block the decoder rejects ("UTF-8" with
// ill-formed bytes, a broken "UTF-7" run): such a block is cut from `from`
// on rather than where the whole file's reader would cut it, so the text
// lost with it may differ; read_failed says so either way. Lines found
// earlier are never taken back.
//
// The stretch goes through the fast search (LineFinder::FindAll,
// fastsearch.h), on as many threads as its size is worth (one for what a
// log gains between two looks); where that cannot prove the stretch
// ("UTF-7", ill-formed "UTF-8" near it, a file that cannot be read to its
// end) the reference reads it (SearchStretchReference, search.h). Lines
// that reached a regular expression's match limit are counted in
// limit_hits, as a search counts them. Cost: one read of the appended bytes
// to find its last line feed, one search of them; nothing before `from` is
// read but the mark at the file's start and, with "UTF-8", the last block's
// worth of bytes before `from` (checked to be well-formed).
//
// It does not tell growth from a rewrite: a caller that sees the file
// replaced, truncated or rewritten (browse/logchange.h) starts again from
// {0, 0} in the new file. A file now shorter than `from` gives nothing.
//
// Safe from any thread; each call reads the one file it is given, which
// the caller opened (so that the bytes searched are those of the file it
// looked at, even when the path goes to another meanwhile).
#pragma once

#include <string_view>

#include "core/search/fastsearch.h"
#include "core/search/findnext.h"
#include "core/search/regex.h"
#include "core/search/search.h"
#include "core/text/encoding.h"
#include "platform/platform.h"

namespace marvetta {

struct AppendedOutcome {
  // The lines found from `from` to the last line end, numbered in the
  // whole file; delivered or written instead, as the control asked.
  SearchOutcome found;
  // Where the next call starts: right after the last line feed searched
  // (`from` itself when none was written since).
  LinePlace next;
};

AppendedOutcome SearchAppendedLines(platform::ReadOnlyFile& file, std::u16string_view text,
                                    bool case_sensitive, Encoding encoding, LinePlace from,
                                    const SearchControl& control = {},
                                    const FastSearchOptions& options = {});

AppendedOutcome SearchAppendedLinesMatching(platform::ReadOnlyFile& file, const Regex& pattern,
                                            Encoding encoding, LinePlace from,
                                            const SearchControl& control = {},
                                            const FastSearchOptions& options = {});

}  // namespace marvetta
