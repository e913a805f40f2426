// ResultSink: where a search puts the lines it finds, as its caller asked
// (SearchControl): kept in the outcome, only counted, or handed on in
// pieces in file order, as stored lines or as text. A piece is handed on
// once it holds about 1 MiB of text or is 100 ms old, so that rare matches
// show soon and frequent ones cost few calls.
//
// Not for use from several threads at once: one per sequential search, or
// used under the caller's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/search/resultstore.h"
#include "core/search/search.h"

namespace marvetta {

class ResultSink {
 public:
  // Both must outlive the sink. A long line added is kept cut (longline.h);
  // with `count_cut`, the outcome's long_lines counts it.
  ResultSink(const SearchControl& control, SearchOutcome& outcome, bool count_cut = true);

  // A line found on file line `file_line` after those added before, as
  // UTF-16 or as well-formed UTF-8 (or WTF-8) bytes. Throws std::bad_alloc
  // when memory runs out; the lines added before stay.
  void Add(std::u16string_view line, std::int64_t file_line);
  void AddUtf8(std::string_view bytes, std::int64_t file_line);

  // `found` lines found after those added before, kept in `lines` (empty
  // when only counting) with file lines counted from `line_shift`, of which
  // `long_lines` count as the outcome's.
  void AddAll(ResultStore&& lines, std::uint64_t found, std::int64_t line_shift,
              std::uint64_t long_lines = 0);

  // `found` lines found after those added before, already as the text
  // SearchControl::write is given; only when writing().
  void AddText(std::string_view text, std::uint64_t found, std::uint64_t long_lines = 0);

  // Whether the lines found go out as text (SearchControl::write).
  bool writing() const { return control_.write && !control_.count_only; }

  // A NextLine failed among the lines added: the outcome reports the
  // mismatch.
  void ReadFailed() { outcome_.read_failed = true; }

  // Hands on the lines not yet handed on; the search calls it at its end.
  void Flush();

  // Forgets every line added so far, and tells the caller so when it was
  // handed any.
  void Restart();

  bool stop_requested() const { return control_.stop.stop_requested(); }

 private:
  ResultStore& Target() { return control_.deliver ? pending_ : outcome_.lines; }
  void FlushWhenDue();

  const SearchControl& control_;
  SearchOutcome& outcome_;
  const bool count_cut_;
  std::string cut_;      // a long line as it is kept
  ResultStore pending_;  // found, not yet handed on
  std::string text_;     // writing(): found, not yet written
  bool delivered_ = false;
  std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
};

}  // namespace marvetta
