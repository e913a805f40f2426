/*
 * Takes found lines one at a time or in ready batches and counts them, stores them or turns them
 * into outgoing text. A single line is cut if too long, put with the waiting lines and counted;
 * the waiting piece then goes out if it is large or old enough. Batches bring their own counts and
 * are not cut here. Age is looked at only when something is added, so the last piece needs a
 * closing Flush.
 */
#include "core/search/resultsink.h"

#include "core/search/longline.h"
#include "core/text/encoding.h"

namespace marvetta {

namespace {

constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
constexpr std::chrono::milliseconds kPieceAge{100};

}  // namespace

ResultSink::ResultSink(const SearchControl& control, SearchOutcome& outcome, bool count_cut)
    : control_(control), outcome_(outcome), count_cut_(count_cut) {}

void ResultSink::Add(std::u16string_view line, std::int64_t file_line) {
  // A unit takes at most three bytes: a line that may be long is cut as bytes.
  if (writing() || (!control_.count_only && line.size() * 3 > kLongLineBytes)) {
    std::string bytes;
    AppendWtf8(line, bytes);
    return AddUtf8(bytes, file_line);
  }
  if (!control_.count_only) Target().append(line, file_line);
  ++outcome_.found;
  FlushWhenDue();
}

void ResultSink::AddUtf8(std::string_view bytes, std::int64_t file_line) {
  if (!control_.count_only && bytes.size() > kLongLineBytes) {
    cut_.assign(bytes.substr(0, LongLineCut(bytes)));
    cut_.append(kCutMark);
    if (count_cut_) ++outcome_.long_lines;
    bytes = cut_;
  }
  if (writing()) {
    AppendUtf8Line(bytes, text_);
    text_.push_back('\n');
  } else if (!control_.count_only) {
    Target().append_utf8(bytes, file_line);
  }
  ++outcome_.found;
  FlushWhenDue();
}

void ResultSink::AddText(std::string_view text, std::uint64_t found, std::uint64_t long_lines) {
  outcome_.long_lines += long_lines;
  // Lines added singly may still wait in text_; they come earlier in the file, so they go out
  // before this text.
  Flush();
  if (!text.empty()) {
    delivered_ = true;
    control_.write(text);
  }
  outcome_.found += found;
}

void ResultSink::AddAll(ResultStore&& lines, std::uint64_t found, std::int64_t line_shift,
                        std::uint64_t long_lines) {
  outcome_.long_lines += long_lines;
  if (!control_.count_only) Target().append_all(std::move(lines), line_shift);
  outcome_.found += found;
  Flush();
}

void ResultSink::FlushWhenDue() {
  if (!control_.deliver && !writing()) return;
  if (pending_.text_bytes() >= kPieceBytes || text_.size() >= kPieceBytes ||
      std::chrono::steady_clock::now() - last_flush_ >= kPieceAge)
    Flush();
}

void ResultSink::Flush() {
  last_flush_ = std::chrono::steady_clock::now();
  if (writing()) {
    if (text_.empty()) return;
    // Set before the call, so that Restart still tells the caller when the callback throws part
    // way.
    delivered_ = true;
    control_.write(text_);
    text_.clear();
    return;
  }
  if (!control_.deliver || pending_.empty()) return;
  delivered_ = true;
  control_.deliver(std::move(pending_));
  // Emptied whatever the callback did with the store it was offered, so no line is handed on
  // twice.
  pending_.clear();
}

void ResultSink::Restart() {
  pending_.clear();
  text_.clear();
  outcome_.lines.clear();
  outcome_.found = 0;
  outcome_.long_lines = 0;
  if (delivered_ && control_.restart) control_.restart();
  delivered_ = false;
}

}  // namespace marvetta
