/*
 * Finds the lines of a log that hold a text or match a pattern. The reference searches meet in
 * ReferenceSearch, which drives a TLineReader line by line and asks a test supplied by
 * TextReference or PatternReference; lines that pass go into a ResultSink tied to the outcome.
 * SearchLines and SearchLinesMatching hand the open file to the fast search instead. The forms
 * that take a path open it first and then call the form for an open file.
 */
#include "core/search/search.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "core/search/fastsearch.h"
#include "core/search/linereader.h"
#include "core/search/longline.h"
#include "core/search/resultsink.h"
#include "platform/platform.h"

namespace marvetta {

// Changes single code units of a copy, so the length stays the same: u'Q' (0x51) becomes 0x71,
// while accented letters and surrogates lie outside the range tested.
std::u16string FoldAsciiCapitals(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  return folded;
}

platform::ReadOnlyFile OpenFileToSearch(const std::string& path) {
  try {
    return platform::ReadOnlyFile::Open(path);
  } catch (const platform::SystemError& e) {
    throw std::runtime_error("Cannot open file \"" + path + "\". " +
                             platform::ErrorDescription(e.code()));
  }
}

LogFiles OpenLogToSearch(const LogPaths& paths) {
  std::vector<platform::ReadOnlyFile> files;
  // Keeps the order of `paths.files`. The first file that cannot be opened ends the call with its
  // exception, so a log is not searched with a file left out.
  for (const std::string& path : paths.files) files.push_back(OpenFileToSearch(path));
  return LogFiles(std::move(files));
}

SearchOutcome SearchLinesReference(const LogPaths& path, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control) {
  const LogFiles file = OpenLogToSearch(path);
  return SearchLinesReference(file, text, case_sensitive, encoding, control);
}

namespace {

// Where a reference search reads: the whole file, or a stretch of it.
struct Stretch {
  std::uint64_t begin = 0;
  // With this default `{}` stands for the whole file, its lines numbered from 0.
  std::uint64_t end = UINT64_MAX;
  std::int64_t first_line = 0;  // the file line the stretch begins on
};

// TLineReader followed step by step over `stretch`; `matches` tests each
// line. With `count_cut`, the long lines kept cut are the outcome's
// long_lines.
template <typename LineTest>
SearchOutcome ReferenceSearch(const LogFiles& file, const Stretch& stretch, Encoding encoding,
                              const SearchControl& control, bool count_cut, LineTest matches) {
  TLineReader reader(file, DecoderFor(encoding), stretch.begin, stretch.end);

  SearchOutcome outcome;
  ResultSink sink(control, outcome, count_cut);
  const std::uint64_t size = reader.FileSize();
  // The min keeps the unsigned subtraction from wrapping: a stretch beginning at 300 in a file of
  // 200 bytes leaves 200 - 200 = 0 to search.
  ProgressMeter progress(control.progress, size - std::min(size, stretch.begin));
  std::u16string line;
  for (;;) {
    if (sink.stop_requested()) {
      outcome.stopped = true;
      break;
    }
    // Taken before AtEndOfData, which may already read a block, so that the difference reported
    // below covers the reads of both calls.
    const std::uint64_t position = reader.position();
    try {
      if (reader.AtEndOfData()) break;
    } catch (const RejectedBlockError&) {
      outcome.read_failed = true;  // the block's text is lost; no line for it
      continue;
    }
    // Must be asked before NextLine, which moves the count past this line's own line feed. With
    // first_line 500 and a reader at 3, the line is number 503.
    const std::int64_t file_line = stretch.first_line + reader.LineNumber();
    try {
      reader.NextLine(line);
    } catch (const std::exception&) {
      outcome.read_failed = true;  // the line is then empty
    }
    if (reader.position() > position) progress.Add(reader.position() - position);
    try {
      // The test is inside the try as well, since folding or encoding a line allocates memory too.
      if (matches(line)) sink.Add(line, file_line);
    } catch (const std::bad_alloc&) {
      break;  // out of memory: keep the lines found so far
    }
  }
  reader.Close();
  // Each break of the loop leads here, so lines the sink still holds are handed on after a stop or
  // a lack of memory too.
  sink.Flush();
  return outcome;
}

SearchOutcome TextReference(const LogFiles& file, const Stretch& stretch,
                            std::u16string_view text, bool case_sensitive, Encoding encoding,
                            const SearchControl& control) {
  const std::u16string folded_text = FoldAsciiCapitals(text);
  return ReferenceSearch(file, stretch, encoding, control, true, [&](const std::u16string& line) {
    if (text.empty()) return true;  // an empty text matches every line, empty ones too
    // The folded copy serves the test alone: ReferenceSearch adds its own `line`, so results keep
    // their capitals.
    return case_sensitive ? line.find(text) != std::u16string::npos
                          : FoldAsciiCapitals(line).find(folded_text) != std::u16string::npos;
  });
}

// Tests each line as bytes, not code units. It passes false for count_cut and counts long lines
// itself, because a line counts here once its match was tried on a cut part, whether it matched or
// not, while the sink is given matching lines only.
SearchOutcome PatternReference(const LogFiles& file, const Stretch& stretch,
                               const Regex& pattern, Encoding encoding,
                               const SearchControl& control) {
  RegexMatcher matcher(pattern);
  std::string bytes;
  std::uint64_t long_lines = 0;
  SearchOutcome outcome =
      ReferenceSearch(file, stretch, encoding, control, false, [&](const std::u16string& line) {
        // One buffer serves all lines to spare allocations; AppendWtf8 adds to its end, so the
        // previous line must go first.
        bytes.clear();
        AppendWtf8(line, bytes);
        const std::size_t cut = LongLineCut(bytes);
        if (cut < bytes.size()) ++long_lines;
        return matcher.Matches(std::string_view(bytes).substr(0, cut));
      });
  // The matcher gathers its count over the whole run, so it is read only after the search has
  // ended.
  outcome.limit_hits = matcher.limit_hits();
  outcome.long_lines = long_lines;
  return outcome;
}

}  // namespace

SearchOutcome SearchLinesReference(const LogFiles& file, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control) {
  return TextReference(file, {}, text, case_sensitive, encoding, control);
}

SearchOutcome SearchStretchReference(platform::ReadOnlyFile& file, std::uint64_t begin,
                                     std::uint64_t end, std::int64_t first_line,
                                     std::u16string_view text, bool case_sensitive,
                                     Encoding encoding, const SearchControl& control) {
  // The braces fill Stretch in the order of its fields; begin and end have the same type, so
  // swapping them would still compile.
  return TextReference(file, {begin, end, first_line}, text, case_sensitive, encoding, control);
}

SearchOutcome SearchLines(const LogFiles& file, std::u16string_view text,
                          bool case_sensitive, Encoding encoding, const SearchControl& control) {
  return SearchLinesFast(file, text, case_sensitive, encoding, {}, control);
}

SearchOutcome SearchLines(const LogPaths& path, std::u16string_view text, bool case_sensitive,
                          Encoding encoding, const SearchControl& control) {
  const LogFiles file = OpenLogToSearch(path);
  return SearchLines(file, text, case_sensitive, encoding, control);
}

SearchOutcome SearchLinesMatchingReference(const std::string& path, const Regex& pattern,
                                           Encoding encoding, const SearchControl& control) {
  platform::ReadOnlyFile file = OpenFileToSearch(path);
  return SearchLinesMatchingReference(file, pattern, encoding, control);
}

SearchOutcome SearchLinesMatchingReference(const LogFiles& file, const Regex& pattern,
                                           Encoding encoding, const SearchControl& control) {
  return PatternReference(file, {}, pattern, encoding, control);
}

SearchOutcome SearchStretchMatchingReference(platform::ReadOnlyFile& file, std::uint64_t begin,
                                             std::uint64_t end, std::int64_t first_line,
                                             const Regex& pattern, Encoding encoding,
                                             const SearchControl& control) {
  return PatternReference(file, {begin, end, first_line}, pattern, encoding, control);
}

SearchOutcome SearchLinesMatching(const LogFiles& file, const Regex& pattern,
                                  Encoding encoding, const SearchControl& control) {
  return SearchLinesMatchingFast(file, pattern, encoding, {}, control);
}

}  // namespace marvetta
