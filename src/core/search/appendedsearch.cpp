/*
 * Searches the complete lines added after a known place and returns where to resume. Both entry
 * points build a LineFinder and pass SearchAppended a fallback for stretches the finder gives up
 * on. SearchAppended bounds the stretch at the last line feed, tries the finder, then the
 * fallback, and moves `next` forward only when the search was not stopped.
 */
#include "core/search/appendedsearch.h"

#include <algorithm>
#include <optional>

namespace marvetta {

namespace {

// One call of either kind: `finder` is made for the query, `reference`
// searches a stretch the fast search cannot prove.
template <typename Reference>
AppendedOutcome SearchAppended(LineFinder& finder, LinePlace from, const SearchControl& control,
                               Reference reference) {
  AppendedOutcome outcome;
  // Each early return below leaves `next` here, so the following call covers the same bytes again.
  outcome.next = from;
  // The mark belongs to no line: the data starts after it.
  const std::uint64_t begin = std::max(from.offset, finder.data_begin());
  if (begin >= finder.data_end()) return outcome;
  const LineFinder::LineFeeds feeds = finder.LineFeedsIn(begin, finder.data_end());
  if (feeds.count == 0) return outcome;
  // Ending after the last line feed leaves an unfinished line for a later call.
  const std::uint64_t end = feeds.after_last;
  std::optional<SearchOutcome> found = finder.FindAll(begin, end, from.line, control);
  // The fallback gets the same bounds, so `next` is right whichever search ran.
  outcome.found = found ? std::move(*found) : reference(begin, end);
  if (outcome.found.stopped) return outcome;  // `from` still: what was handed on comes again
  outcome.next = {from.line + static_cast<std::int64_t>(feeds.count), end};
  return outcome;
}

}  // namespace

AppendedOutcome SearchAppendedLines(platform::ReadOnlyFile& file, std::u16string_view text,
                                    bool case_sensitive, Encoding encoding, LinePlace from,
                                    const SearchControl& control,
                                    const FastSearchOptions& options) {
  LineFinder finder(file, text, case_sensitive, encoding, options);
  return SearchAppended(finder, from, control, [&](std::uint64_t begin, std::uint64_t end) {
    return SearchStretchReference(file, begin, end, from.line, text, case_sensitive, encoding,
                                  control);
  });
}

AppendedOutcome SearchAppendedLinesMatching(platform::ReadOnlyFile& file, const Regex& pattern,
                                            Encoding encoding, LinePlace from,
                                            const SearchControl& control,
                                            const FastSearchOptions& options) {
  LineFinder finder(file, pattern, encoding, options);
  // The finder keeps a pointer to `pattern`, which must outlive it.
  return SearchAppended(finder, from, control, [&](std::uint64_t begin, std::uint64_t end) {
    return SearchStretchMatchingReference(file, begin, end, from.line, pattern, encoding, control);
  });
}

}  // namespace marvetta
