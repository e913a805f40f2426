#include "core/search/search.h"

#include <new>
#include <stdexcept>

#include "core/search/fastsearch.h"
#include "core/search/linereader.h"
#include "core/search/resultsink.h"
#include "platform/platform.h"

namespace marvetta {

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

SearchOutcome SearchLinesReference(const std::string& path, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control) {
  platform::ReadOnlyFile file = OpenFileToSearch(path);
  return SearchLinesReference(file, text, case_sensitive, encoding, control);
}

SearchOutcome SearchLinesReference(platform::ReadOnlyFile& file, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding,
                                   const SearchControl& control) {
  TLineReader reader(file, DecoderFor(encoding));

  SearchOutcome outcome;
  ResultSink sink(control, outcome);
  ProgressMeter progress(control.progress, reader.FileSize());
  const std::u16string folded_text = FoldAsciiCapitals(text);
  std::u16string line;
  for (;;) {
    if (sink.stop_requested()) {
      outcome.stopped = true;
      break;
    }
    const std::uint64_t position = reader.position();
    try {
      if (reader.AtEndOfData()) break;
    } catch (const RejectedBlockError&) {
      outcome.read_failed = true;  // the block's text is lost; no line for it
      continue;
    }
    const std::int64_t file_line = reader.LineNumber();
    try {
      reader.NextLine(line);
    } catch (const std::exception&) {
      outcome.read_failed = true;  // the line is then empty
    }
    if (reader.position() > position) progress.Add(reader.position() - position);
    try {
      bool match = true;  // an empty text matches every line, empty ones too
      if (!text.empty())
        match = case_sensitive ? line.find(text) != std::u16string::npos
                               : FoldAsciiCapitals(line).find(folded_text) != std::u16string::npos;
      if (match) sink.Add(line, file_line);
    } catch (const std::bad_alloc&) {
      break;  // out of memory: keep the lines found so far
    }
  }
  reader.Close();
  sink.Flush();
  return outcome;
}

SearchOutcome SearchLines(platform::ReadOnlyFile& file, std::u16string_view text,
                          bool case_sensitive, Encoding encoding, const SearchControl& control) {
  return SearchLinesFast(file, text, case_sensitive, encoding, {}, control);
}

SearchOutcome SearchLines(const std::string& path, std::u16string_view text, bool case_sensitive,
                          Encoding encoding, const SearchControl& control) {
  platform::ReadOnlyFile file = OpenFileToSearch(path);
  return SearchLines(file, text, case_sensitive, encoding, control);
}

}  // namespace marvetta
