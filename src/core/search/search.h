// The line search: every line of a file, as TLineReader splits and decodes
// it, that contains a text, collected in file order.
//
// A line matches when
//   - the text is empty (every line, empty ones included);
//   - case_sensitive: the text's UTF-16 code units occur in the line's;
//   - otherwise: the same after "A".."Z" are made "a".."z" on both sides;
//     nothing else is folded ("É" does not find "é").
// Each line found keeps the number of the file line it begins on, counted
// from 0 as the list counts lines: the line feeds before it (TLineReader's
// LineNumber). Lines split at a lone CR share their line's number.
// read_failed is set when a block was rejected (an "Encoding mismatch"):
// a failed NextLine still counts as one (empty) line, so with an empty
// text it adds one empty result; a failed AtEndOfData adds nothing. A read
// error of the file counts as its end and is not a failure.
//
// Pure over the file; safe from any thread (each call has its own reader).
#pragma once

#include <string>
#include <string_view>

#include "core/search/resultstore.h"
#include "core/text/encoding.h"

namespace marvetta {

struct SearchOutcome {
  ResultStore lines;         // the lines found; lines.size() is the found count
  bool read_failed = false;  // some block was rejected by the decoder
};

// Follows TLineReader step by step: the reference every faster path must
// match line for line. Throws std::runtime_error
// "Cannot open file "<path>". <reason>" when the file cannot be opened.
// When memory runs out while a line is added, the search ends there with the
// lines found so far.
SearchOutcome SearchLinesReference(const std::string& path, std::u16string_view text,
                                   bool case_sensitive, Encoding encoding);

// The production search (the window and the tool call this): the same
// results as SearchLinesReference, by the fastest path there is.
SearchOutcome SearchLines(const std::string& path, std::u16string_view text, bool case_sensitive,
                          Encoding encoding);

// "A".."Z" to "a".."z", everything else as it is.
std::u16string FoldAsciiCapitals(std::u16string_view text);

// The message of a failed open: "Cannot open file "<path>". <reason>".
std::string CannotOpenFileMessage(const std::string& path, int error_code);

}  // namespace marvetta
