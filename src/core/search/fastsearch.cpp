#include "core/search/fastsearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include "core/search/longline.h"
#include "core/search/regexprefilter.h"
#include "core/search/resultsink.h"
#include "core/search/utf8replay.h"
#include "core/source/archivestream.h"
#include "core/source/logbytes.h"
#include "core/text/bytescan.h"
#include "core/text/newlines.h"
#include "core/text/utf.h"
#include "core/work/threads.h"
#include "platform/platform.h"

namespace marvetta {

namespace {

using platform::ReadOnlyFile;

constexpr std::uint64_t kBlockSize = 4096;  // the reader's block size (linereader.h)

// Lines found in one read after which the rest of it is checked for
// well-formed UTF-8 at once.
constexpr std::size_t kThickAndFast = 16;

// How the lines of the file are tested.
enum class Mode {
  kEvery,    // empty search text: every line matches
  kNever,    // the text holds a line break, which no line holds
  kFinder,   // the text is searched for in the encoded data
  kDecoded,  // each line is decoded and the text searched for in it
  kPattern,  // a regular expression tests each line, or each line that holds
             // one of the literals every match holds (regexprefilter.h)
};

bool IsWide(Encoding encoding) {
  return encoding == Encoding::Utf16BE || encoding == Encoding::Utf16LE;
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// Whether the text's UTF-8 bytes occur in the raw file exactly where the
// text occurs in the decoded lines. Every byte below 0x80 and every lead
// byte starts a character in all three byte encodings, so an occurrence of
// the bytes is an occurrence of the characters, except for the characters a
// decoder makes up: U+FFFD (an ill-formed sequence with "Default"/"ANSI",
// any byte above 127 with "ASCII", which also cannot hold other non-ASCII
// text), and halves of surrogate pairs, which the bytes of a four-byte
// character do not show.
bool SearchableInBytes(std::u16string_view text, Encoding encoding) {
  if (HasLoneSurrogate(text)) return false;
  if (encoding == Encoding::Ascii)
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
  if (encoding == Encoding::Utf8) return true;  // only well-formed files take this path
  return text.find(u'\uFFFD') == std::u16string_view::npos;
}

char16_t FoldUnit(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit | 0x20) : unit;
}

// What every part's thread needs; fixed before the threads start.
struct Plan {
  Encoding encoding;
  const Decoder* decoder;
  bool swapped;  // UTF-16 lanes hold their units byte-swapped on this machine
  Mode mode;
  bool fold;
  bool count_only;             // lines are counted, not kept
  bool writing;                // lines go out as text (SearchControl::write), not kept
  std::u16string folded_text;  // kDecoded: the text, folded when `fold`
  std::optional<scan::Finder<std::uint8_t>> byte_finder;
  std::optional<scan::Finder<char16_t>> unit_finder;
  std::uint64_t data_end = 0;  // where the text of the file ends
  // A failed NextLine before the last line (the UTF-16 one-byte last block).
  bool empty_line_before_last = false;
  // Only the first line found matters: a part stops after its first, and
  // no part after one that found a line is searched.
  bool first_only = false;
  const Regex* regex = nullptr;   // kPattern
  PatternLiterals literals = {};  // kPattern: none when empty
  // kPattern: where the parts add up the lines that reached a match limit.
  std::atomic<std::uint64_t>* limit_hits = nullptr;
  // Lines are kept as their places in this file where they may be
  // (SearchControl::place_in), when they hold this many bytes of one read
  // (FastSearchOptions::placed_bytes).
  std::shared_ptr<ReadOnlyFile> place_in = nullptr;
  std::size_t placed_bytes = 0;
  std::size_t hold_bytes = 0;  // FastSearchOptions::hold_bytes
};

// kDecoded: whether a decoded line holds the text.
bool HoldsText(const Plan& plan, std::u16string_view line) {
  const std::u16string& text = plan.folded_text;
  if (!plan.fold) return line.find(text) != std::u16string_view::npos;
  return std::search(line.begin(), line.end(), text.begin(), text.end(),
                     [](char16_t a, char16_t b) { return FoldUnit(a) == b; }) != line.end();
}

// The byte offsets [begin, end) of one part of the data, cut at line starts.
struct Part {
  std::uint64_t begin;
  std::uint64_t end;
};

struct PartResult {
  ResultStore lines;             // file lines counted from the part's start; empty when counting
  std::string text;              // the lines as written, when writing
  std::uint64_t found = 0;       // lines found
  std::uint64_t long_lines = 0;  // SearchOutcome::long_lines
  std::int64_t line_feeds = 0;   // passed by the search: all of the part's unless it stopped early
  bool read_failed = false;      // a NextLine failed (a line too long to hold)
  bool irregular = false;        // the part cannot be proven: the reference decides
  bool out_of_memory = false;    // the lines stop where memory ran out
  bool stopped = false;          // the lines stop where the caller asked to stop
  bool finished = false;         // searched, or given up
};

// The one open file all parts read, so that they read the same file even
// when its name is given to another meanwhile (a log rotated). Its
// positioned reads run side by side: the copies out of the system's cache,
// most of a search's time when it finds little, take every core. Only
// while the lines found are written out do they take turns, which leaves a
// core to whatever reads them: on two cores, a reader of the tool's
// output then takes half the time.
struct SharedFile {
  explicit SharedFile(LogBytes opened) : bytes(std::move(opened)) {}
  LogBytes bytes;  // the file's bytes, or its text when compressed
  bool take_turns = false;
  std::mutex turn;
};

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool ReadFully(SharedFile& shared, std::uint64_t offset, void* buffer, std::size_t size) {
  std::unique_lock<std::mutex> lock(shared.turn, std::defer_lock);
  if (shared.take_turns) lock.lock();
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    std::size_t got = shared.bytes.read(offset, at, size);
    if (got == 0) return false;
    at += got;
    offset += got;
    size -= got;
  }
  return true;
}

template <typename Lane>
struct Breaks {
  Lane lf, cr;
  explicit Breaks(bool swapped)
      : lf(static_cast<Lane>(swapped ? 0x0A00 : 0x0A)),
        cr(static_cast<Lane>(swapped ? 0x0D00 : 0x0D)) {}
};

// The length of the longest prefix of [p, p + n) made of whole lines: it
// ends after a line break that cannot be the CR of a CR LF still unread.
template <typename Lane>
std::size_t WholeLines(const Lane* p, std::size_t n, Breaks<Lane> breaks) {
  if (n == 0) return 0;
  if (p[n - 1] == breaks.lf) return n;
  const Lane* last = scan::FindLastBreak(p, p + n - 1, breaks.lf, breaks.cr);
  return last ? static_cast<std::size_t>(last - p) + 1 : 0;
}

// Checks the bytes of a line for well-formed UTF-8 piece by piece: a
// character cut by the end of one piece is checked whole with the next.
class Utf8Pieces {
 public:
  bool Add(const std::uint8_t* p, const std::uint8_t* e) {
    if (!open_.empty()) {
      const std::size_t need = Length(open_.front()) - open_.size();
      const std::size_t take = std::min(need, static_cast<std::size_t>(e - p));
      open_.insert(open_.end(), p, p + take);
      p += take;
      if (take < need) return true;
      if (!scan::IsWellFormedUtf8(open_.data(), open_.data() + open_.size())) return false;
      open_.clear();
    }
    // A character that starts among the last three bytes and ends after them.
    const std::uint8_t* cut = e;
    const std::uint8_t* lead = e;
    while (lead > p && e - lead < 3 && (lead[-1] & 0xC0) == 0x80) --lead;
    if (lead > p && lead[-1] >= 0xC0 &&
        static_cast<std::ptrdiff_t>(Length(lead[-1])) > e - lead + 1)
      cut = lead - 1;
    open_.assign(cut, e);
    return scan::IsWellFormedUtf8(p, cut);
  }
  // Whether the line ended on a whole character.
  bool Finish() const { return open_.empty(); }

 private:
  static std::size_t Length(std::uint8_t lead) { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
  std::vector<std::uint8_t> open_;
};

// Searches one part, reading it in large pieces cut back to whole lines.
template <typename Lane>
class PartSearch {
 public:
  PartSearch(const Plan& plan, PartResult& result, const std::atomic<bool>& abandon,
             std::stop_token stop, ProgressMeter& progress)
      : plan_(plan),
        result_(result),
        abandon_(abandon),
        stop_(std::move(stop)),
        progress_(progress),
        breaks_(plan.swapped) {
    if (plan.regex) {
      matcher_.emplace(*plan.regex);
      if (!plan.literals.literals.empty())
        literal_finder_.emplace(plan.literals.literals, plan.fold, plan.swapped);
    }
  }
  ~PartSearch() {
    if (matcher_) plan_.limit_hits->fetch_add(matcher_->limit_hits(), std::memory_order_relaxed);
  }

  // The line feeds passed so far: all of the part's once Run succeeded.
  std::int64_t line_feeds() const { return feeds_; }

  // False when the part must go to the reference. A stop leaves the lines
  // found before it, which are the part's first matching lines.
  bool Run(SharedFile& file, Part part, std::size_t read_size) {
    std::uint64_t lanes = std::min<std::uint64_t>(read_size, part.end - part.begin) / sizeof(Lane);
    std::vector<Lane> buffer(std::max<std::size_t>(static_cast<std::size_t>(lanes), 2));
    std::size_t carry = 0;
    bool passing_over = false;  // the rest of a line too long to hold is skipped
    std::uint64_t offset = part.begin;
    for (;;) {
      if (abandon_.load(std::memory_order_relaxed)) return false;
      if (stop_.stop_requested()) {
        result_.stopped = true;
        return true;
      }
      if (carry == buffer.size() && buffer.size() * sizeof(Lane) >= plan_.hold_bytes) {
        // A line longer than is held whole: read through in pieces.
        if (!LongLine(file, part, buffer, carry, offset)) return false;
        if (result_.stopped || done_ || offset == part.end) return true;
        carry = 0;
        continue;
      }
      if (carry == buffer.size() && !Grow(buffer)) {
        // A line longer than memory can hold: the reader's NextLine fails on
        // it, and the search goes on after it.
        FailedLine(buffer.data());
        carry = 0;
        passing_over = true;
      }
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>((part.end - offset) / sizeof(Lane), buffer.size() - carry));
      if (!ReadFully(file, offset, buffer.data() + carry, want * sizeof(Lane))) return false;
      buffer_ = buffer.data();
      buffer_offset_ = offset - carry * sizeof(Lane);
      offset += want * sizeof(Lane);
      progress_.Add(want * sizeof(Lane));
      const Lane* p = buffer.data();
      const Lane* end = p + carry + want;
      bool last = offset == part.end;
      if (passing_over) {
        const Lane* stop = scan::FindBreak(p, end, breaks_.lf, breaks_.cr);
        // A CR read last may be the first half of a CR LF: kept for the next read.
        if (stop == end || (!last && stop + 1 == end && *stop == breaks_.cr)) {
          if (last) return true;
          carry = static_cast<std::size_t>(end - stop);
          std::memmove(buffer.data(), stop, carry * sizeof(Lane));
          continue;
        }
        passing_over = false;
        p = AfterBreak(stop, end);
        PassBreak(stop, p);
      }
      std::size_t filled = static_cast<std::size_t>(end - p);
      std::size_t whole = last ? filled : WholeLines(p, filled, breaks_);
      if (!Region(p, whole, last && part.end == plan_.data_end)) return false;
      KeepPlaced();
      if (last || done_) return true;
      carry = filled - whole;
      std::memmove(buffer.data(), p + whole, carry * sizeof(Lane));
    }
  }

 private:
  // Lanes of a long line kept for the pattern and the results: enough for
  // its first kLongLineBytes of WTF-8 to be whole, a character cut at the
  // end of the lanes being past them.
  static constexpr std::size_t kHeadLanes = kLongLineBytes + 8;

  // The line that starts `buffer` and fills its first `held` lanes, which
  // end in the file at `offset`, is longer than is held: reads it through
  // in pieces, tests it, and sets `offset` to where the next line starts.
  // False when the part cannot be proven.
  bool LongLine(SharedFile& file, Part part, std::vector<Lane>& buffer, std::size_t held,
                std::uint64_t& offset) {
    // The last lanes of each piece are looked at again with the next one,
    // so that a text cut by the seam is found.
    std::size_t overlap = 0;
    if (plan_.mode == Mode::kFinder)
      overlap = (sizeof(Lane) == 1 ? plan_.byte_finder->size() : plan_.unit_finder->size()) - 1;
    if (buffer.size() < 2 * overlap + 2) buffer.resize(2 * overlap + 2);
    head_.clear();
    pending_.clear();
    decoded_.clear();
    Utf8Pieces well_formed;
    bool found = plan_.mode == Mode::kEvery;
    std::uint64_t counted = offset;  // progress told up to here
    auto advance = [&](std::uint64_t to) {
      if (to > counted) progress_.Add(to - counted);
      counted = std::max(counted, to);
    };
    for (std::size_t fresh = 0;;) {  // lanes before `fresh` were looked at
      const Lane* p = buffer.data();
      const Lane* end = p + held;
      const Lane* stop = scan::FindBreak(p + fresh, end, breaks_.lf, breaks_.cr);
      const bool line_ends = stop < end || offset == part.end;
      const std::size_t room = kHeadLanes - std::min(head_.size(), kHeadLanes);
      head_.insert(head_.end(), p + fresh,
                   p + fresh + std::min(room, static_cast<std::size_t>(stop - (p + fresh))));
      if constexpr (sizeof(Lane) == 1) {
        if (plan_.encoding == Encoding::Utf8 && !well_formed.Add(p + fresh, stop)) return false;
        if (plan_.mode == Mode::kDecoded && !found) found = LookDecoded(p + fresh, stop, line_ends);
      }
      if (plan_.mode == Mode::kFinder && !found) found = Find(p, stop) != nullptr;
      if (stop < end) offset -= static_cast<std::uint64_t>(end - stop) * sizeof(Lane);
      advance(offset);
      if (line_ends) break;
      if (abandon_.load(std::memory_order_relaxed)) return false;
      if (stop_.stop_requested()) {
        result_.stopped = true;
        return true;
      }
      const std::size_t kept = std::min(overlap, held);
      std::memmove(buffer.data(), end - kept, kept * sizeof(Lane));
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>((part.end - offset) / sizeof(Lane), buffer.size() - kept));
      if (!ReadFully(file, offset, buffer.data() + kept, want * sizeof(Lane))) return false;
      offset += want * sizeof(Lane);
      fresh = kept;
      held = kept + want;
    }
    if (!well_formed.Finish()) return false;

    // The break at `offset`, unless the line ends the part.
    Lane after[2] = {};
    std::size_t break_lanes = 0;
    if (offset < part.end) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(2, (part.end - offset) / sizeof(Lane)));
      if (!ReadFully(file, offset, after, n * sizeof(Lane))) return false;
      break_lanes = static_cast<std::size_t>(AfterBreak(after, after + n) - after);
    }
    const std::uint64_t next = offset + break_lanes * sizeof(Lane);
    const Lane* line = head_.data();
    const Lane* line_end = line + head_.size();
    // As EachLine does for the last line of the data.
    if (next == part.end && part.end == plan_.data_end && plan_.empty_line_before_last) {
      if (plan_.mode == Mode::kPattern)
        TestPattern(line, line, false);
      else if (plan_.mode == Mode::kEvery)
        Emit(line, line, false);
    }
    if (plan_.mode == Mode::kPattern)
      TestPattern(line, line_end, false);
    else if (found && plan_.mode != Mode::kNever)
      Emit(line, line_end, false);
    PassBreak(after, after + break_lanes);
    advance(next);
    offset = next;
    return true;
  }

  // kDecoded, a long line: decodes its piece [begin, end) after those
  // before it, each cut where a character ends, and looks for the text in
  // the piece's text after the last units of the text before it.
  bool LookDecoded(const Lane* begin, const Lane* end, bool line_ends) {
    pending_.append(Bytes(begin, end));
    const std::size_t ready = line_ends ? pending_.size() : plan_.decoder->BlockEnd(pending_);
    plan_.decoder->Decode(std::string_view(pending_).substr(0, ready), decoded_);
    pending_.erase(0, ready);
    const bool found = HoldsText(plan_, decoded_);
    const std::size_t keep = plan_.folded_text.size() - 1;
    if (decoded_.size() > keep) decoded_.erase(0, decoded_.size() - keep);
    return found;
  }

  // Tests the whole lines of [p, p + n); the last may lack its break only
  // at the end of the data (`final`). False when the region cannot be proven.
  // Line numbers: every line feed of the region is counted once, where the
  // lines are walked one by one as they pass, else in runs up to each line
  // found and from the last one to the region's end.
  bool Region(const Lane* p, std::size_t n, bool final) {
    const Lane* end = p + n;
    if constexpr (sizeof(Lane) == 1) {
      if (plan_.encoding == Encoding::Utf8 && !scan::IsWellFormedUtf8(p, end)) return false;
    }
    switch (plan_.mode) {
      case Mode::kNever:
        if (!plan_.count_only) CountFeeds(p, end);
        break;
      case Mode::kEvery:
        // Every line is kept: their bytes are checked in one go.
        if constexpr (sizeof(Lane) == 1) region_as_is_ = !plan_.count_only && AsIs(p, end);
        EachLine(p, end, final, [this](const Lane* line, const Lane* stop) { Emit(line, stop); });
        region_as_is_ = false;
        break;
      case Mode::kDecoded:
        EachLine(p, end, final,
                 [this](const Lane* line, const Lane* stop) { TestDecoded(line, stop); });
        break;
      case Mode::kFinder: {
        const Lane* counted = p;  // line feeds before it are in feeds_
        std::size_t kept = 0;
        for (const Lane* from = p; from < end;) {
          const Lane* found = Find(from, end);
          if (!found) break;
          const Lane* stop = scan::FindBreak(found, end, breaks_.lf, breaks_.cr);
          if (plan_.count_only) {
            ++result_.found;  // where the line starts matters not
          } else {
            const Lane* before = scan::FindLastBreak(from, found, breaks_.lf, breaks_.cr);
            const Lane* start = before ? before + 1 : from;
            CountFeeds(counted, start);
            counted = start;
            // Where lines are found thick and fast, the rest of the region
            // is checked in one go rather than line by line.
            if constexpr (sizeof(Lane) == 1) {
              if (++kept == kThickAndFast) region_as_is_ = AsIs(start, end);
            }
            Emit(start, stop);
            if (done_) break;
          }
          // A LF right after a CR at `stop` is skipped by the next search
          // for the line's start.
          from = stop == end ? end : stop + 1;
        }
        region_as_is_ = false;
        if (done_) return true;
        if (!plan_.count_only) CountFeeds(counted, end);
        break;
      }
      case Mode::kPattern:
        if (literal_finder_) {
          literal_finder_->Restart();
          const Lane* counted = p;  // as for kFinder
          for (const Lane* from = p; from < end;) {
            const Lane* found = literal_finder_->Find(from, end);
            if (!found) break;
            const Lane* before = scan::FindLastBreak(from, found, breaks_.lf, breaks_.cr);
            const Lane* stop = scan::FindBreak(found, end, breaks_.lf, breaks_.cr);
            const Lane* start = before ? before + 1 : from;
            if (!plan_.count_only) CountFeeds(counted, start);
            counted = start;
            // The pattern is asked about a line that may be long: it sees
            // only the start of one.
            if (plan_.literals.decide && !MayBeLong(start, stop))
              Emit(start, stop);
            else
              TestPattern(start, stop);
            if (done_) return true;
            from = stop == end ? end : stop + 1;
          }
          if (!plan_.count_only) CountFeeds(counted, end);
        } else {
          EachLine(p, end, final,
                   [this](const Lane* line, const Lane* stop) { TestPattern(line, stop); });
        }
        break;
    }
    return true;
  }

  // Gives every line [line, stop) of [p, end) to `test`, one by one, the
  // empty line of a failed NextLine (empty_line_before_last) before the last
  // one of the data (`final`).
  template <typename Test>
  void EachLine(const Lane* p, const Lane* end, bool final, Test test) {
    for (const Lane* line = p; line < end && !done_;) {
      const Lane* stop = scan::FindBreak(line, end, breaks_.lf, breaks_.cr);
      const Lane* next = AfterBreak(stop, end);
      if (final && next == end && plan_.empty_line_before_last) test(line, line);
      test(line, stop);
      PassBreak(stop, next);
      line = next;
    }
  }

  // The line [begin, end) of raw data as WTF-8: its bytes when they are the
  // line's own UTF-8, else its text decoded into bytes_.
  std::string_view Wtf8(const Lane* begin, const Lane* end) {
    if constexpr (sizeof(Lane) == 1) {
      if (AsIs(begin, end)) return Bytes(begin, end);
      line_.clear();
      plan_.decoder->Decode(Bytes(begin, end), line_);
      bytes_.clear();
      AppendWtf8(line_, bytes_);
    } else {
      const char16_t* units = begin;
      if (plan_.swapped) {
        line_.assign(begin, end);
        for (char16_t& unit : line_) unit = static_cast<char16_t>(unit << 8 | unit >> 8);
        units = line_.data();
      }
      bytes_.clear();
      AppendAsWtf8(units, units + (end - begin), bytes_);
    }
    return bytes_;
  }

  // Whether the line [begin, end) of raw data may be long (longline.h): a
  // byte or unit of it is at most three bytes of its WTF-8.
  static bool MayBeLong(const Lane* begin, const Lane* end) {
    return static_cast<std::size_t>(end - begin) > kLongLineBytes / 3;
  }

  // kPattern: tests the line [begin, end) of raw data, the start of it when
  // it is long, and adds it when the pattern matches. `in_buffer`: the line
  // lies in the read's buffer, where it may be kept as its place.
  void TestPattern(const Lane* begin, const Lane* end, bool in_buffer = true) {
    const std::string_view text = Wtf8(begin, end);
    const std::size_t cut = LongLineCut(text);
    if (cut < text.size()) ++result_.long_lines;
    if (!matcher_->Matches(text.substr(0, cut))) return;
    ++result_.found;
    done_ = plan_.first_only;
    if (plan_.count_only) return;
    if (text.data() != bytes_.data() && cut == text.size()) return KeepWellFormed(text, in_buffer);
    Keep(text);
  }

  // Doubles the buffer for a line longer than it; false when memory runs out.
  static bool Grow(std::vector<Lane>& buffer) {
    try {
      buffer.resize(buffer.size() * 2);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // A NextLine that failed (`at` is anywhere in the buffer): the mismatch is
  // reported, and the line is empty.
  void FailedLine(const Lane* at) {
    result_.read_failed = true;
    if (plan_.mode == Mode::kEvery) Emit(at, at);
  }

  // Counts the line feeds of [begin, end) into feeds_, unless the lines
  // found are written, where their numbers play no part.
  void CountFeeds(const Lane* begin, const Lane* end) {
    if (plan_.writing) return;
    if constexpr (sizeof(Lane) == 1)
      feeds_ += static_cast<std::int64_t>(CountNewlines(reinterpret_cast<const char*>(begin),
                                                        static_cast<std::size_t>(end - begin)));
    else
      feeds_ += std::count(begin, end, breaks_.lf);
  }

  // Counts the break from `stop` to `next` (AfterBreak's): LF and CR LF end
  // a file line, a lone CR does not.
  void PassBreak(const Lane* stop, const Lane* next) {
    if (next > stop && next[-1] == breaks_.lf) ++feeds_;
  }

  const Lane* AfterBreak(const Lane* stop, const Lane* end) const {
    if (stop == end) return end;
    if (*stop == breaks_.cr && stop + 1 < end && stop[1] == breaks_.lf) return stop + 2;
    return stop + 1;
  }

  const Lane* Find(const Lane* from, const Lane* end) const {
    if constexpr (sizeof(Lane) == 1)
      return plan_.byte_finder->Find(from, end);
    else
      return plan_.unit_finder->Find(from, end);
  }

  static std::string_view Bytes(const std::uint8_t* begin, const std::uint8_t* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
  }

  // Whether the bytes [begin, end) are the text's own UTF-8, so that lines
  // among them are kept as they are; otherwise the decoder says what a line
  // is (U+FFFD for what has no meaning). Line breaks never fall inside a
  // character, so what holds for bytes holds for the lines among them.
  bool AsIs(const std::uint8_t* begin, const std::uint8_t* end) const {
    if (region_as_is_ || plan_.encoding == Encoding::Utf8) return true;
    return plan_.encoding == Encoding::Ascii ? scan::IsAscii(begin, end)
                                             : scan::IsWellFormedUtf8(begin, end);
  }

  // Adds the line [begin, end) of raw data to the results; `in_buffer` as
  // for TestPattern.
  void Emit(const Lane* begin, const Lane* end, bool in_buffer = true) {
    ++result_.found;
    done_ = plan_.first_only;
    if (plan_.count_only) return;
    if (MayBeLong(begin, end)) return Keep(Wtf8(begin, end));
    if constexpr (sizeof(Lane) == 1) {
      if (AsIs(begin, end)) {
        KeepWellFormed(Bytes(begin, end), in_buffer);
      } else {
        line_.clear();
        plan_.decoder->Decode(Bytes(begin, end), line_);
        KeepDecoded();
      }
    } else {
      if (plan_.swapped) {
        line_.assign(begin, end);
        for (char16_t& unit : line_) unit = static_cast<char16_t>(unit << 8 | unit >> 8);
        begin = line_.data();
        end = begin + line_.size();
      }
      bytes_.clear();
      AppendAsWtf8(begin, end, bytes_);
      Keep(bytes_);
    }
  }

  // Keeps or writes a line found, given as WTF-8; cut when it is long.
  void Keep(std::string_view wtf8) {
    KeepPlaced();  // the lines found before it come first
    if (wtf8.size() > kLongLineBytes) {
      cut_.assign(wtf8.substr(0, LongLineCut(wtf8)));
      cut_.append(kCutMark);
      wtf8 = cut_;
      if (plan_.mode != Mode::kPattern) ++result_.long_lines;  // there, those tested count
    }
    if (!plan_.writing) return result_.lines.append_utf8(wtf8, feeds_);
    AppendUtf8Line(wtf8, result_.text);
    result_.text.push_back('\n');
  }

  // The same for well-formed UTF-8, which holds no surrogate form: the
  // bytes of the line as read, which may be kept as their place when they
  // lie in the read's buffer.
  void KeepWellFormed(std::string_view utf8, bool in_buffer = true) {
    if (plan_.place_in && !plan_.writing && in_buffer) {
      placed_.push_back({static_cast<std::size_t>(
                             reinterpret_cast<const std::uint8_t*>(utf8.data()) - BufferBytes()),
                         utf8.size(), feeds_});
      placed_bytes_ += utf8.size();
      // A read of short lines holds many: kept a block's worth at a time.
      if (placed_.size() >= ResultStore::kBlockLines) KeepPlaced();
      return;
    }
    if (!plan_.writing) return result_.lines.append_utf8(utf8, feeds_);
    result_.text.append(utf8);
    result_.text.push_back('\n');
  }

  const std::uint8_t* BufferBytes() const { return reinterpret_cast<const std::uint8_t*>(buffer_); }

  // Keeps the lines of the last read gathered in placed_: as their places
  // when they are many, else as text.
  void KeepPlaced() {
    if (placed_.empty()) return;
    const std::uint8_t* bytes = BufferBytes();
    if (placed_bytes_ >= plan_.placed_bytes) {
      const ResultStore::Placed& last = placed_.back();
      result_.lines.append_placed(
          plan_.place_in,
          std::string_view(reinterpret_cast<const char*>(bytes), last.start + last.length),
          buffer_offset_, placed_);
    } else {
      for (const ResultStore::Placed& line : placed_)
        result_.lines.append_utf8(Bytes(bytes + line.start, bytes + line.start + line.length),
                                  line.file_line);
    }
    placed_.clear();
    placed_bytes_ = 0;
  }

  // The same for the decoded line in line_.
  void KeepDecoded() {
    bytes_.clear();
    AppendWtf8(line_, bytes_);
    Keep(bytes_);
  }

  // What ResultStore::append stores, faster for the usual mostly-ASCII
  // line: ASCII runs are narrowed in one loop the compiler vectorises, the
  // rest goes through AppendWtf8 (a surrogate pair is never split, both
  // halves being outside ASCII).
  static void AppendAsWtf8(const char16_t* p, const char16_t* end, std::string& out) {
    while (p < end) {
      const char16_t* run = p;
      while (p < end && *p < 0x80) ++p;
      std::size_t old_size = out.size();
      out.resize(old_size + static_cast<std::size_t>(p - run));
      for (char* to = out.data() + old_size; run < p;) *to++ = static_cast<char>(*run++);
      while (p < end && *p >= 0x80) ++p;
      AppendWtf8(std::u16string_view(run, static_cast<std::size_t>(p - run)), out);
    }
  }

  // kDecoded (byte encodings only): decodes the line and tests it.
  void TestDecoded(const Lane* begin, const Lane* end) {
    if constexpr (sizeof(Lane) == 1) {
      line_.clear();
      plan_.decoder->Decode(Bytes(begin, end), line_);
      if (!HoldsText(plan_, line_)) return;
      ++result_.found;
      done_ = plan_.first_only;
      if (!plan_.count_only) KeepDecoded();
    }
  }

  const Plan& plan_;
  PartResult& result_;
  const std::atomic<bool>& abandon_;
  const std::stop_token stop_;
  ProgressMeter& progress_;
  Breaks<Lane> breaks_;
  std::optional<RegexMatcher> matcher_;                   // kPattern
  std::optional<LiteralSetFinder<Lane>> literal_finder_;  // kPattern with literals
  std::u16string line_;                                   // scratch: one decoded line
  std::string bytes_;                                     // scratch: one line as stored
  std::string cut_;                                       // scratch: a long line as kept
  // A long line: its first lanes, and (kDecoded) its bytes not yet decoded
  // and the last units decoded.
  std::vector<Lane> head_;
  std::string pending_;
  std::u16string decoded_;
  std::int64_t feeds_ = 0;     // line feeds from the part's start to the current line
  bool done_ = false;          // plan_.first_only: a line was found
  bool region_as_is_ = false;  // the region being searched is known to be its own UTF-8
  // The lines found among the last read that may be kept as their places
  // (KeepWellFormed), with their bytes; the read's buffer and the file
  // offset of its first byte.
  std::vector<ResultStore::Placed> placed_;
  std::size_t placed_bytes_ = 0;
  const Lane* buffer_ = nullptr;
  std::uint64_t buffer_offset_ = 0;
};

// The first line start at or after `target` (a lane boundary), found within
// a window of at most `window` bytes read there; 0 when it holds none.
template <typename Lane>
std::uint64_t LineStartNear(SharedFile& file, std::uint64_t target, std::uint64_t end,
                            std::uint64_t window_size, Breaks<Lane> breaks) {
  std::size_t lanes =
      static_cast<std::size_t>(std::min<std::uint64_t>(window_size, end - target) / sizeof(Lane));
  std::vector<Lane> window(lanes);
  if (!ReadFully(file, target, window.data(), lanes * sizeof(Lane))) return 0;
  const Lane* p = window.data();
  const Lane* stop = p + lanes;
  for (const Lane* at = p; at < stop; ++at) {
    at = scan::FindBreak(at, stop, breaks.lf, breaks.cr);
    if (at == stop) break;
    // A CR is a line's end only when what follows is known not to be LF.
    if (*at == breaks.lf || at + 1 < stop) {
      if (*at == breaks.cr && at[1] == breaks.lf) ++at;
      return target + static_cast<std::uint64_t>(at + 1 - p) * sizeof(Lane);
    }
  }
  return 0;
}

// Where the parts of [begin, end) begin and end: part k is meant to start
// at the first line start at or after begin + k * part size. A part whose
// start cannot be found near there (a line longer than the window) joins
// the part before it. Each cut is read once, by the first part that needs
// it, so the search starts at once however many parts there are.
template <typename Lane>
class Cuts {
 public:
  static constexpr std::uint64_t kCutWindow = std::uint64_t{64} << 10;

  Cuts(SharedFile& file, std::uint64_t begin, std::uint64_t end, std::uint64_t count, bool swapped)
      : file_(file), begin_(begin), end_(end), swapped_(swapped), cuts_(count) {}

  std::size_t count() const { return cuts_.size(); }

  // Part k's bytes; empty when it joined the part before it.
  Part PartAt(std::size_t k) {
    const std::uint64_t start = k == 0 ? begin_ : CutAt(k);
    if (k > 0 && start == 0) return {end_, end_};
    for (std::size_t j = k + 1; j < cuts_.size(); ++j)
      if (std::uint64_t cut = CutAt(j)) return {start, std::max(start, cut)};
    return {start, end_};
  }

 private:
  // The line start cut k falls on (0 < k < count), or 0 when there is none
  // near its target.
  std::uint64_t CutAt(std::size_t k) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (cuts_[k]) return *cuts_[k];
    }
    const std::uint64_t target =
        begin_ + (end_ - begin_) / cuts_.size() * k / sizeof(Lane) * sizeof(Lane);
    std::uint64_t cut = 0;
    if (target > begin_) {
      // Looking further than a part's length gains little.
      const std::uint64_t window =
          std::clamp<std::uint64_t>((end_ - begin_) / cuts_.size(), 4096, kCutWindow);
      cut = LineStartNear<Lane>(file_, target, end_, window, Breaks<Lane>(swapped_));
      if (cut >= end_) cut = 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cuts_[k] = cut;
    return cut;
  }

  SharedFile& file_;
  const std::uint64_t begin_, end_;
  const bool swapped_;
  std::mutex mutex_;
  std::vector<std::optional<std::uint64_t>> cuts_;
};

// Hands the parts' lines to the sink in file order, as soon as a part and
// all before it are finished. After a part that stopped early (the
// caller's stop, no memory) nothing more is handed on, so what was handed
// on is always the file's first matching lines.
//
// A part is searched only when it is at most `ahead` parts past the first
// one not handed on, so that a slow taker of the lines (a pipe read slowly)
// can hold back the search rather than have its lines pile up. The
// text of parts written is kept for the parts still to search.
class InOrder {
 public:
  // The lines are numbered from `first_line`, the file line of the first
  // part's start.
  InOrder(std::vector<PartResult>& results, ResultSink& sink, std::size_t ahead,
          std::int64_t first_line)
      : results_(results), sink_(sink), ahead_(ahead), first_line_(first_line) {}

  // Waits until part k may be searched, or nothing more will be handed on.
  void WaitForRoom(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return closed_ || k < next_ + ahead_; });
  }

  // An empty buffer for a part's text, with the room a written part left.
  std::string SpareText() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) return {};
    std::string text = std::move(spare_.back());
    spare_.pop_back();
    return text;
  }

  // Part k is done. One thread at a time hands parts on, outside the lock,
  // so that the others go on searching meanwhile; a part finished while
  // that happens is handed on by that thread too.
  void Finished(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    results_[k].finished = true;
    if (handing_on_) return;
    handing_on_ = true;
    while (!closed_ && next_ < results_.size() && results_[next_].finished) {
      PartResult& result = results_[next_];
      if (result.irregular) {
        closed_ = true;  // the whole search goes another way
        break;
      }
      lock.unlock();
      HandOn(result);
      lock.lock();
      if (result.text.capacity() > 0) {
        try {
          spare_.push_back(std::move(result.text));
        } catch (const std::bad_alloc&) {
          result.text = std::string();
        }
      }
      ++next_;
      if (result.stopped) stopped_ = true;
      if (result.out_of_memory || result.stopped) closed_ = true;
      room_.notify_all();
    }
    handing_on_ = false;
    room_.notify_all();
  }

  // Whether what was handed on ends where the caller asked to stop.
  bool stopped() const { return stopped_; }
  // The file line after the parts handed on.
  std::int64_t next_line() const { return first_line_; }

 private:
  void HandOn(PartResult& result) {
    try {
      if (sink_.writing())
        sink_.AddText(result.text, result.found, result.long_lines);
      else
        sink_.AddAll(std::move(result.lines), result.found, first_line_, result.long_lines);
      result.text.clear();
      first_line_ += result.line_feeds;
      if (result.read_failed) sink_.ReadFailed();
    } catch (const std::bad_alloc&) {
      result.out_of_memory = true;
    }
  }

  std::vector<PartResult>& results_;
  ResultSink& sink_;
  const std::size_t ahead_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<std::string> spare_;
  bool handing_on_ = false;  // a thread hands parts on
  std::size_t next_ = 0;     // the first part not handed on
  std::int64_t first_line_;  // the file line that part starts on
  bool closed_ = false;
  bool stopped_ = false;
};

template <typename Lane>
void SearchPart(SharedFile& file, Part part, const Plan& plan, std::size_t read_size,
                PartResult& result, std::atomic<bool>& abandon, const std::stop_token& stop,
                ProgressMeter& progress) {
  try {
    // Most of a part, when most of its lines are found.
    if (plan.writing) {
      const bool fresh = result.text.capacity() == 0;
      result.text.reserve(static_cast<std::size_t>(part.end - part.begin) + 1);
      if (fresh) platform::AdviseLargePages(result.text.data(), result.text.capacity());
    }
    PartSearch<Lane> search(plan, result, abandon, stop, progress);
    if (!search.Run(file, part, read_size)) result.irregular = true;
    result.line_feeds = search.line_feeds();
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
  } catch (const std::exception&) {
    result.irregular = true;  // a read error: the reference knows what it means
  }
  if (result.irregular) abandon.store(true, std::memory_order_relaxed);
}

// What the threads share while they take the parts in turn.
template <typename Lane>
struct PartQueue {
  SharedFile& file;
  Cuts<Lane>& cuts;
  const Plan& plan;
  std::size_t read_size;
  std::vector<PartResult>& results;
  InOrder& in_order;
  const std::stop_token& stop;
  ProgressMeter& progress;
  std::atomic<bool> abandon{false};
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_found{SIZE_MAX};  // plan.first_only: the first part that found

  // Takes parts until none is left.
  void Work() {
    for (std::size_t k; (k = next.fetch_add(1)) < results.size();) {
      in_order.WaitForRoom(k);
      PartResult& result = results[k];
      if (abandon.load(std::memory_order_relaxed)) {
        result.irregular = true;
      } else if (stop.stop_requested() || k > first_found.load()) {
        result.stopped = true;
      } else {
        try {
          const Part part = cuts.PartAt(k);
          if (plan.writing) result.text = in_order.SpareText();
          if (part.begin < part.end)
            SearchPart<Lane>(file, part, plan, read_size, result, abandon, stop, progress);
          if (plan.first_only && result.found > 0) {
            std::size_t first = first_found.load();
            while (k < first && !first_found.compare_exchange_weak(first, k)) {
            }
          }
        } catch (const std::exception&) {
          result.irregular = true;  // a read error or no memory while cutting
          abandon.store(true, std::memory_order_relaxed);
        }
      }
      in_order.Finished(k);
    }
  }
};

// Searches the parts on up to `threads` threads, this one among them;
// false when any part is irregular.
template <typename Lane>
bool SearchParts(SharedFile& file, Cuts<Lane>& cuts, const Plan& plan, std::size_t read_size,
                 unsigned threads, std::int64_t first_line, ResultSink& sink,
                 const std::stop_token& stop, ProgressMeter& progress, bool& stopped,
                 std::int64_t& line_feeds) {
  std::vector<PartResult> results(cuts.count());
  // Only text waits for a writer; lines kept or counted need no bound.
  InOrder in_order(results, sink, plan.writing ? std::size_t{2} * threads : results.size(),
                   first_line);
  PartQueue<Lane> queue{file, cuts, plan, read_size, results, in_order, stop, progress};
  RunOnThreads(static_cast<unsigned>(std::min<std::uint64_t>(threads, results.size())),
               [&queue] { queue.Work(); });
  stopped = in_order.stopped();
  line_feeds = in_order.next_line() - first_line;
  return std::none_of(results.begin(), results.end(),
                      [](const PartResult& r) { return r.irregular; });
}

// The length of the decoder's own mark when the file begins with it, else 0.
std::uint64_t MarkLength(SharedFile& file, const Decoder& decoder, std::uint64_t size) {
  std::string_view mark = decoder.ByteOrderMark();
  char head[4] = {};
  if (!mark.empty() && size >= mark.size() && ReadFully(file, 0, head, mark.size()) &&
      std::string_view(head, mark.size()) == mark)
    return mark.size();
  return 0;
}

// How the lines are tested for `text` (plan.encoding, swapped and fold set).
void ChooseMode(Plan& plan, std::u16string_view text) {
  if (text.empty()) {
    plan.mode = Mode::kEvery;
  } else if (text.find_first_of(u"\r\n") != std::u16string_view::npos) {
    plan.mode = Mode::kNever;
  } else if (IsWide(plan.encoding)) {
    plan.mode = Mode::kFinder;
    plan.unit_finder.emplace(std::span<const char16_t>(text.data(), text.size()), plan.fold,
                             plan.swapped);
  } else if (SearchableInBytes(text, plan.encoding)) {
    plan.mode = Mode::kFinder;
    std::string bytes = Utf16ToUtf8(text);
    plan.byte_finder.emplace(std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             plan.fold);
  } else {
    plan.mode = Mode::kDecoded;
    plan.folded_text = plan.fold ? FoldAsciiCapitals(text) : std::u16string(text);
  }
}

// Searches the lines of [begin, end), which starts at a line start and ends
// at one or at the data's end, in parts on the threads; the lines go to the
// sink in file order, numbered from `first_line` (that of `begin`), and
// `line_feeds` is told the stretch's line feeds (all of them unless
// stopped). False when a part cannot be proven.
bool SearchStretch(SharedFile& file, const Plan& plan, std::uint64_t begin, std::uint64_t end,
                   std::int64_t first_line, const FastSearchOptions& options, ResultSink& sink,
                   const std::stop_token& stop, ProgressMeter& progress, bool& stopped,
                   std::int64_t& line_feeds) {
  const unsigned threads =
      std::max(options.threads ? options.threads : std::thread::hardware_concurrency(), 1u);
  std::uint64_t part_size = std::max<std::uint64_t>(options.part_size, 1);
  // Many parts let the lines show soon and a busy core hold up little; a
  // few dozen per thread are enough for that.
  std::uint64_t count =
      std::clamp<std::uint64_t>((end - begin) / part_size, 1, std::uint64_t{64} * threads);
  try {
    if (IsWide(plan.encoding)) {
      Cuts<char16_t> cuts(file, begin, end, count, plan.swapped);
      return SearchParts<char16_t>(file, cuts, plan, options.read_size, threads, first_line, sink,
                                   stop, progress, stopped, line_feeds);
    }
    Cuts<std::uint8_t> cuts(file, begin, end, count, false);
    return SearchParts<std::uint8_t>(file, cuts, plan, options.read_size, threads, first_line, sink,
                                     stop, progress, stopped, line_feeds);
  } catch (const std::exception&) {
    return false;
  }
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// What a line is tested for: a text, or a regular expression.
struct Query {
  std::u16string_view text = {};
  bool case_sensitive = false;
  const Regex* regex = nullptr;
};

// How the lines are cut and tested, before the data's end is known.
Plan PlanFor(const Query& query, Encoding encoding, const FastSearchOptions& options,
             const SearchControl& control, std::atomic<std::uint64_t>& limit_hits) {
  Plan plan{encoding,
            &DecoderFor(encoding),
            false,
            Mode::kEvery,
            !query.case_sensitive,
            control.count_only,
            control.write && !control.count_only,
            {},
            {},
            {}};
  plan.hold_bytes = options.hold_bytes;
  if (IsWide(encoding))
    plan.swapped = (encoding == Encoding::Utf16BE) != (std::endian::native == std::endian::big);
  if (query.regex) {
    plan.mode = Mode::kPattern;
    plan.regex = query.regex;
    plan.literals = RequiredLiterals(*query.regex);
    plan.limit_hits = &limit_hits;
  } else {
    ChooseMode(plan, query.text);
  }
  return plan;
}

// Whether the empty line of a failed NextLine, or of a file that is only
// a mark, is found: it is tested as any other.
bool EmptyLineMatches(const Query& query) {
  if (query.regex) return RegexMatcher(*query.regex).Matches("");
  return query.text.empty();
}

// Sets where the data of `size` bytes from `begin` ends (for UTF-16, after
// its last whole unit). A UTF-16 last block of a single byte (a mark and
// one byte is such a block too) is rejected. The reader reads it when its
// scan reaches the end of the text before it: inside the NextLine of the
// last line, which then fails once (an empty line before the last), unless
// that line ended with CR LF and left nothing buffered, so that
// AtEndOfData fails. Throws when the file cannot be read.
void SetDataEnd(SharedFile& file, Plan& plan, std::uint64_t begin, std::uint64_t size,
                bool empty_line_matches, SearchOutcome& outcome) {
  plan.data_end = size;
  if (!IsWide(plan.encoding)) return;
  const std::uint64_t end = begin + (size - begin) / 2 * 2;
  plan.data_end = end;
  if (size % kBlockSize != 1 && !(begin == 2 && size == 3)) return;
  outcome.read_failed = true;
  const bool big_endian_file = plan.encoding == Encoding::Utf16BE;
  char tail[4] = {};
  plan.empty_line_before_last =
      begin < end && empty_line_matches &&
      !(end - begin >= 4 && ReadFully(file, end - 4, tail, 4) &&
        std::string_view(tail, 4) ==
            (big_endian_file ? std::string_view("\0\r\0\n", 4) : std::string_view("\r\0\n\0", 4)));
}

using ReferenceSearch = std::function<SearchOutcome()>;

// The search of a file whose bytes (or text) are all there to read;
// `own_bytes`: they are the bytes of the file control.place_in names.
SearchOutcome SearchBytes(SharedFile& file, bool own_bytes, const Query& query, Encoding encoding,
                          const FastSearchOptions& options, const SearchControl& control,
                          const ReferenceSearch& reference) {
  // A compressed text with few checkpoints is read in order on one thread:
  // a part far ahead would be decompressed from the start of its member.
  FastSearchOptions in_parts = options;
  if (!file.bytes.spread) in_parts.threads = 1;
  std::atomic<std::uint64_t> limit_hits{0};
  Plan plan = PlanFor(query, encoding, options, control, limit_hits);
  // Lines kept as their places are read back from the file itself, which
  // a compressed file's text is not.
  if (own_bytes && !file.bytes.archive && !plan.count_only && !plan.writing) {
    plan.place_in = control.place_in;
    plan.placed_bytes = options.placed_bytes;
  }
  const bool empty_line_matches = EmptyLineMatches(query);
  std::uint64_t size, begin = 0;
  SearchOutcome outcome;
  try {
    // The size of anything but a plain file (a pipe), and the size 0 of a
    // file under /proc, say nothing of what reading it gives. (A truly empty
    // file costs the reference nothing.) A size larger than what can be
    // read makes a read come short, which hands the file over as well.
    size = file.bytes.size;
    if (!file.bytes.sized || size == 0) return reference();
    begin = MarkLength(file, *plan.decoder, size);
    SetDataEnd(file, plan, begin, size, empty_line_matches, outcome);
  } catch (const std::exception&) {
    return reference();
  }
  const std::uint64_t end = plan.data_end;
  if (outcome.read_failed && begin == end) return outcome;  // no text at all: no line
  ResultSink sink(control, outcome, !query.regex);
  file.take_turns = plan.writing;

  if (begin == end) {
    // Nothing but the mark: the reader hands out one empty line.
    if (size > 0 && empty_line_matches) sink.Add(u"", 0);
    sink.Flush();
    return outcome;
  }

  ProgressMeter progress(control.progress, end - begin);
  std::int64_t line_feeds = 0;
  if (SearchStretch(file, plan, begin, end, 0, in_parts, sink, control.stop, progress,
                    outcome.stopped, line_feeds)) {
    outcome.limit_hits = limit_hits;
    return outcome;
  }

  // Lines handed on before a part proved irregular are void: the search
  // starts again another way.
  sink.Restart();
  outcome.stopped = false;
  // "UTF-8" with ill-formed bytes: the reader's blocks followed on bytes.
  if (encoding == Encoding::Utf8) {
    try {
      std::u16string decoded;
      std::optional<RegexMatcher> matcher;
      if (query.regex) matcher.emplace(*query.regex);
      std::uint64_t long_lines = 0;  // tested by the pattern
      auto matches = [&](std::string_view line) {
        switch (plan.mode) {
          case Mode::kEvery:
            return true;
          case Mode::kNever:
            return false;
          case Mode::kFinder: {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
            return plan.byte_finder->Find(bytes, bytes + line.size()) != nullptr;
          }
          case Mode::kPattern: {
            const std::size_t cut = LongLineCut(line);
            if (cut < line.size()) ++long_lines;
            return matcher->Matches(line.substr(0, cut));
          }
          case Mode::kDecoded:
            break;
        }
        decoded.clear();
        plan.decoder->Decode(line, decoded);
        return HoldsText(plan, decoded);
      };
      ProgressMeter replay_progress(control.progress, size);
      const ReplayOutcome replayed =
          ReplayUtf8Search(file.bytes.read, size, matches, sink, replay_progress);
      outcome.read_failed = replayed.rejected;
      outcome.stopped = replayed.stopped;
      if (matcher) outcome.limit_hits = matcher->limit_hits();
      if (matcher) outcome.long_lines = long_lines;
      return outcome;
    } catch (const std::exception&) {
      sink.Restart();  // a read error or no memory: the reference decides
    }
  }
  return reference();
}

// Right after the last line feed in [from, to) (`from` a line start,
// UTF-16 units counted from `begin`), or `from` when there is none.
template <typename Lane>
std::uint64_t AfterLastLineFeed(SharedFile& file, std::uint64_t begin, std::uint64_t from,
                                std::uint64_t to, Breaks<Lane> breaks) {
  constexpr std::uint64_t kLook = std::uint64_t{64} << 10;  // bytes looked at a time
  if (to <= from) return from;
  to -= (to - begin) % sizeof(Lane);
  std::vector<Lane> piece(kLook / sizeof(Lane));
  while (to > from) {
    const std::uint64_t look = to - std::min(to - from, kLook);
    const auto lanes = static_cast<std::size_t>((to - look) / sizeof(Lane));
    if (!ReadFully(file, look, piece.data(), lanes * sizeof(Lane))) return from;
    for (std::size_t i = lanes; i > 0; --i)
      if (piece[i - 1] == breaks.lf) return look + i * sizeof(Lane);
    to = look;
  }
  return from;
}

// A compressed file that no count has decompressed (BytesOrArchiveOf) is
// searched as one pass decompresses it: a stretch of its text at a time (about
// FastSearchOptions::archive_stretch bytes, ending right after a line
// feed, so that its lines are the whole text's), while the pass makes the
// next ones on a core of its own (ArchiveStream). The file is decompressed
// once, and the pass's checkpoints, kept for what reads the text after it
// (RememberArchive), go to `made`. A text that ends within the first
// stretch is searched whole. Nothing, with the lines handed on void, when
// a stretch cannot be proven or a line is longer than a stretch can take:
// the other ways then search the file, reading its text through the
// checkpoints in `made`.
std::optional<SearchOutcome> SearchAsDecompressed(
    ReadOnlyFile& compressed, const ArchiveToRead& archive, const Query& query, Encoding encoding,
    const FastSearchOptions& options, const SearchControl& control,
    const ReferenceSearch& reference, std::shared_ptr<const ArchiveIndex>& made) {
  const Compression compression = archive.compression;
  const platform::FileStatus& status = archive.status;
  const std::stop_token stop = control.stop;
  const std::uint64_t stretch = std::max<std::uint64_t>(options.archive_stretch, 1);
  ArchiveStream stream(
      [&compressed, stop](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
        if (stop.stop_requested()) return 0;
        return compressed.ReadAt(offset, buffer, size);
      },
      compression, status.size, static_cast<std::size_t>(stretch));
  SharedFile file(LogBytes{[&stream](std::uint64_t offset, void* buffer, std::size_t size) {
                             return stream.Read(offset, buffer, size);
                           },
                           0, true, true, nullptr});
  // The pass's checkpoints, once it has ended whole or on damage.
  auto keep_checkpoints = [&] {
    made = stream.Finish();
    if (!stop.stop_requested()) RememberArchive(status, made);
  };

  stream.Reach(stretch);
  if (stream.ended()) {
    file.bytes.size = stream.end();
    keep_checkpoints();
    return SearchBytes(file, false, query, encoding, options, control, reference);
  }

  // The stretches' parts on every core but the pass's.
  FastSearchOptions in_parts = options;
  const unsigned threads =
      std::max(options.threads ? options.threads : std::thread::hardware_concurrency(), 2u) - 1;
  in_parts.threads = threads;
  in_parts.part_size = std::max<std::uint64_t>(stretch / threads, 1);
  std::atomic<std::uint64_t> limit_hits{0};
  Plan plan = PlanFor(query, encoding, options, control, limit_hits);
  plan.data_end = UINT64_MAX;  // not known before the last stretch
  const bool empty_line_matches = EmptyLineMatches(query);
  SearchOutcome outcome;
  ResultSink sink(control, outcome, !query.regex);
  file.take_turns = plan.writing;
  ProgressMeter progress(control.progress, status.size);
  ProgressMeter in_stretch({}, UINT64_MAX);
  std::uint64_t input_told = 0;
  // A line of more text than this is left to the other ways.
  const std::uint64_t longest = std::max<std::uint64_t>(stretch, 4 * options.hold_bytes);
  try {
    std::uint64_t from = MarkLength(file, *plan.decoder, stream.end());
    const std::uint64_t begin = from;
    std::int64_t first_line = 0;
    for (std::uint64_t want = from + stretch;;) {
      const std::uint64_t reached = stream.Reach(want);
      progress.Add(stream.input() - input_told);
      input_told = stream.input();
      std::uint64_t to;
      if (stream.ended()) {
        SetDataEnd(file, plan, begin, reached, empty_line_matches, outcome);
        to = plan.data_end;
      } else {
        // A unit at least of the text follows the stretch: it does not
        // end the data, whose last line the reader takes otherwise.
        to = IsWide(encoding) ? AfterLastLineFeed<char16_t>(file, begin, from, reached - 2,
                                                            Breaks<char16_t>(plan.swapped))
                              : AfterLastLineFeed<std::uint8_t>(file, begin, from, reached - 1,
                                                                Breaks<std::uint8_t>(false));
        if (to == from) {  // no line feed yet since `from`
          if (reached - from >= longest) break;
          want = reached + stretch;
          continue;
        }
      }
      std::int64_t line_feeds = 0;
      if (!SearchStretch(file, plan, from, to, first_line, in_parts, sink, stop, in_stretch,
                         outcome.stopped, line_feeds))
        break;
      if (outcome.stopped) return outcome;  // the pass is stopped with the stream
      first_line += line_feeds;
      if (stream.ended()) {
        sink.Flush();
        outcome.limit_hits = limit_hits;
        keep_checkpoints();
        return outcome;
      }
      // The last bytes before the stretch stay: the data's end is read back
      // from there (SetDataEnd).
      stream.DropBefore(to - std::min<std::uint64_t>(to, 4));
      from = to;
      want = to + stretch;
    }
  } catch (const std::exception&) {
    // A read error or no memory: the other ways decide.
  }
  sink.Restart();
  if (stream.ended() || !stop.stop_requested()) {
    // The rest of the text, for the checkpoints the other ways read through.
    try {
      keep_checkpoints();
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

SearchOutcome Search(const LogFiles& opened, const Query& query, Encoding encoding,
                     const FastSearchOptions& options, const SearchControl& control) {
  if (options.used_reference) *options.used_reference = false;
  // The checkpoints of a compressed file, made or found here, which the
  // reference reads the text through too while they are held.
  std::shared_ptr<const ArchiveIndex> archive;
  const ReferenceSearch reference = [&] {
    if (options.used_reference) *options.used_reference = true;
    SearchOutcome outcome =
        query.regex
            ? SearchLinesMatchingReference(opened, *query.regex, encoding, control)
            : SearchLinesReference(opened, query.text, query.case_sensitive, encoding, control);
    return outcome;
  };
  auto with_archive = [&archive](SearchOutcome outcome) {
    outcome.archive = archive;
    return outcome;
  };
  if (encoding == Encoding::Utf7) return reference();
  std::optional<SharedFile> shared;
  try {
    std::variant<LogBytes, ArchiveToRead> bytes = BytesOrArchiveOf(opened, control.stop);
    if (const ArchiveToRead* to_read = std::get_if<ArchiveToRead>(&bytes)) {
      if (std::optional<SearchOutcome> outcome = SearchAsDecompressed(
              opened.file(0), *to_read, query, encoding, options, control, reference, archive))
        return with_archive(std::move(*outcome));
      bytes = BytesOf(opened, control.stop);  // through the checkpoints it made
    }
    shared.emplace(std::move(std::get<LogBytes>(bytes)));
  } catch (const std::exception&) {
    return with_archive(reference());
  }
  if (shared->bytes.archive) archive = shared->bytes.archive;
  const bool own_bytes = opened.count() == 1 && control.place_in.get() == &opened.file(0);
  return with_archive(
      SearchBytes(*shared, own_bytes, query, encoding, options, control, reference));
}

}  // namespace

SearchOutcome SearchLinesFast(const std::string& path, std::u16string_view text,
                              bool case_sensitive, Encoding encoding,
                              const FastSearchOptions& options, const SearchControl& control) {
  ReadOnlyFile file = OpenFileToSearch(path);
  return SearchLinesFast(file, text, case_sensitive, encoding, options, control);
}

SearchOutcome SearchLinesFast(const LogFiles& opened, std::u16string_view text, bool case_sensitive,
                              Encoding encoding, const FastSearchOptions& options,
                              const SearchControl& control) {
  return Search(opened, {.text = text, .case_sensitive = case_sensitive}, encoding, options,
                control);
}

SearchOutcome SearchLinesMatchingFast(const std::string& path, const Regex& pattern,
                                      Encoding encoding, const FastSearchOptions& options,
                                      const SearchControl& control) {
  ReadOnlyFile file = OpenFileToSearch(path);
  return SearchLinesMatchingFast(file, pattern, encoding, options, control);
}

SearchOutcome SearchLinesMatchingFast(const LogFiles& opened, const Regex& pattern,
                                      Encoding encoding, const FastSearchOptions& options,
                                      const SearchControl& control) {
  return Search(opened, {.case_sensitive = pattern.case_sensitive(), .regex = &pattern}, encoding,
                options, control);
}

}  // namespace marvetta

namespace marvetta {

struct LineFinder::State {
  std::optional<LogFiles> opened;
  std::optional<SharedFile> file;
  Plan plan;
  FastSearchOptions options;
  std::uint64_t begin = 0, end = 0;  // the data
  bool usable = false;
  std::atomic<std::uint64_t> limit_hits{0};  // a pattern's, counted as not matching
};

LineFinder::LineFinder(const LogPaths& path, std::u16string_view text, bool case_sensitive,
                       Encoding encoding, const FastSearchOptions& options)
    : state_(std::make_unique<State>()) {
  state_->opened.emplace(OpenLogToSearch(path));
  Begin(*state_->opened, text, case_sensitive, encoding, options);
}

LineFinder::LineFinder(ReadOnlyFile& file, std::u16string_view text, bool case_sensitive,
                       Encoding encoding, const FastSearchOptions& options)
    : state_(std::make_unique<State>()) {
  Begin(file, text, case_sensitive, encoding, options);
}

void LineFinder::Begin(const LogFiles& file, std::u16string_view text, bool case_sensitive,
                       Encoding encoding, const FastSearchOptions& options) {
  State& s = *state_;
  s.plan = {
      encoding, &DecoderFor(encoding), false, Mode::kEvery, !case_sensitive, false, false, {}, {},
      {}};
  s.options = options;
  try {
    s.file.emplace(BytesOf(file));
    const std::uint64_t size = s.file->bytes.size;
    if (!s.file->bytes.sized || size == 0) return;
    if (!s.file->bytes.spread) s.options.threads = 1;  // see Search
    s.begin = MarkLength(*s.file, *s.plan.decoder, size);
    s.end = size;
  } catch (const std::exception&) {
    const ReadAtFunction nothing = [](std::uint64_t, void*, std::size_t) { return std::size_t{0}; };
    if (!s.file) s.file.emplace(LogBytes{nothing, 0, false, true, nullptr});
    return;
  }
  if (IsWide(encoding)) {
    s.end = s.begin + (s.end - s.begin) / 2 * 2;
    s.plan.swapped = (encoding == Encoding::Utf16BE) != (std::endian::native == std::endian::big);
  }
  s.plan.data_end = s.end;
  s.plan.hold_bytes = options.hold_bytes;
  ChooseMode(s.plan, text);
  s.usable = encoding != Encoding::Utf7;  // always the reference's
}

LineFinder::LineFinder(const LogPaths& path, const Regex& pattern, Encoding encoding,
                       const FastSearchOptions& options)
    : LineFinder(path, u"", pattern.case_sensitive(), encoding, options) {
  UsePattern(pattern);
}

LineFinder::LineFinder(ReadOnlyFile& file, const Regex& pattern, Encoding encoding,
                       const FastSearchOptions& options)
    : LineFinder(file, u"", pattern.case_sensitive(), encoding, options) {
  UsePattern(pattern);
}

void LineFinder::UsePattern(const Regex& pattern) {
  Plan& plan = state_->plan;
  plan.mode = Mode::kPattern;
  plan.regex = &pattern;
  plan.literals = RequiredLiterals(pattern);
  plan.limit_hits = &state_->limit_hits;
}

LineFinder::~LineFinder() = default;

bool LineFinder::usable() const { return state_->usable; }
std::uint64_t LineFinder::data_begin() const { return state_->begin; }
std::uint64_t LineFinder::data_end() const { return state_->end; }

bool LineFinder::IsLineStart(std::uint64_t offset) {
  const State& s = *state_;
  if (offset == s.begin) return true;
  if (offset < s.begin || offset > s.end) return false;
  if (IsWide(s.plan.encoding)) {
    if ((offset - s.begin) % 2 != 0) return false;
    char16_t unit = 0;
    return ReadFully(*state_->file, offset - 2, &unit, 2) &&
           unit == Breaks<char16_t>(s.plan.swapped).lf;
  }
  char byte = 0;
  return ReadFully(*state_->file, offset - 1, &byte, 1) && byte == '\n';
}

std::optional<std::uint64_t> LineFinder::AfterLineFeeds(std::uint64_t from, std::uint64_t to,
                                                        std::uint64_t count) {
  const State& s = *state_;
  const bool wide = IsWide(s.plan.encoding);
  if (wide && (from - s.begin) % 2 != 0) ++from;  // whole units only
  const std::size_t lane = wide ? 2 : 1;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> piece(std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(to - from, 2)));
  const char16_t lf = Breaks<char16_t>(s.plan.swapped).lf;
  for (std::uint64_t at = from; at < to && count > 0;) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), to - at));
    if (wide) n &= ~std::size_t{1};
    if (n == 0 || !ReadFully(*state_->file, at, piece.data(), n)) return std::nullopt;
    if (!wide) {
      const NewlineSearch hit = FindNthNewline(piece.data(), n, count);
      if (hit.found) return at + hit.offset + 1;
      count -= hit.seen;
    } else {
      for (std::size_t i = 0; i < n; i += 2) {
        char16_t unit;
        std::memcpy(&unit, piece.data() + i, 2);
        if (unit == lf && --count == 0) return at + i + lane;
      }
    }
    at += n;
  }
  return count == 0 ? std::optional<std::uint64_t>(from) : std::nullopt;
}

namespace {

// A block of the reader holds at most kBlockSize bytes, so no block that
// touches a stretch reaches further than this on either side; a few bytes
// more let the edges fall between characters.
constexpr std::uint64_t kReach = kBlockSize + 3;

bool WellFormed(const char* p, const char* e) {
  return scan::IsWellFormedUtf8(reinterpret_cast<const std::uint8_t*>(p),
                                reinterpret_cast<const std::uint8_t*>(e));
}

}  // namespace

bool LineFinder::WellFormedBefore(std::uint64_t begin) {
  const State& s = *state_;
  const std::uint64_t before = begin - std::min(begin - s.begin, kReach);
  std::vector<char> bytes(static_cast<std::size_t>(begin - before));
  if (!ReadFully(*state_->file, before, bytes.data(), bytes.size())) return false;
  const char* p = bytes.data();
  const char* e = p + bytes.size();
  if (before > s.begin)
    for (int i = 0; i < 3 && p < e && IsContinuationByte(*p); ++i) ++p;
  return WellFormed(p, e);
}

bool LineFinder::WellFormedAround(std::uint64_t begin, std::uint64_t end) {
  if (!WellFormedBefore(begin)) return false;
  const State& s = *state_;
  const std::uint64_t after = end + std::min(s.end - end, kReach);
  std::vector<char> bytes(static_cast<std::size_t>(after - end));
  if (!ReadFully(*state_->file, end, bytes.data(), bytes.size())) return false;
  const char* p = bytes.data();
  const char* e = p + bytes.size();
  if (after < s.end) {
    // A character the window cuts at its end is left out.
    const char* lead = e;
    while (lead > p && e - lead < 4 && IsContinuationByte(lead[-1])) --lead;
    if (lead > p) --lead;
    const auto first = static_cast<unsigned char>(*lead);
    const std::ptrdiff_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (e - lead < length) e = lead;
  }
  return WellFormed(p, e);
}

LineFinder::LineFeeds LineFinder::LineFeedsIn(std::uint64_t from, std::uint64_t to) {
  const State& s = *state_;
  const bool wide = IsWide(s.plan.encoding);
  const bool big_endian = s.plan.encoding == Encoding::Utf16BE;
  const std::size_t lane = wide ? 2 : 1;
  to = std::min(to, s.end);
  LineFeeds feeds{0, from};
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> piece(std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(to - from, 2)));
  for (std::uint64_t at = from; at < to;) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), to - at));
    if (wide) n &= ~std::size_t{1};
    if (n == 0 || !ReadFully(*state_->file, at, piece.data(), n)) break;
    const std::uint64_t seen = wide ? FindNthNewline16(piece.data(), n, UINT64_MAX, big_endian).seen
                                    : CountNewlines(piece.data(), n);
    if (seen > 0) {
      feeds.count += seen;
      // The last one is near the end but for a line longer than the piece.
      std::size_t last = n;
      while (last >= lane) {
        last -= lane;
        const bool lf = wide ? piece[last + (big_endian ? 1 : 0)] == '\n' &&
                                   piece[last + (big_endian ? 0 : 1)] == '\0'
                             : piece[last] == '\n';
        if (lf) break;
      }
      feeds.after_last = at + last + lane;
    }
    at += n;
  }
  return feeds;
}

std::optional<SearchOutcome> LineFinder::FindAll(std::uint64_t begin, std::uint64_t end,
                                                 std::int64_t first_line,
                                                 const SearchControl& control) {
  State& s = *state_;
  if (!s.usable) return std::nullopt;
  SearchOutcome outcome;
  if (begin >= end) return outcome;
  // Strict UTF-8: a block rejected before the stretch could reach into it.
  if (s.plan.encoding == Encoding::Utf8 && !WellFormedBefore(begin)) return std::nullopt;
  s.plan.first_only = false;
  s.plan.count_only = control.count_only;
  s.plan.writing = control.write && !control.count_only;
  s.file->take_turns = s.plan.writing;
  s.limit_hits = 0;
  ResultSink sink(control, outcome, s.plan.mode != Mode::kPattern);
  ProgressMeter progress(control.progress, end - begin);
  std::int64_t line_feeds = 0;
  if (!SearchStretch(*s.file, s.plan, begin, end, first_line, s.options, sink, control.stop,
                     progress, outcome.stopped, line_feeds)) {
    sink.Restart();
    return std::nullopt;
  }
  sink.Flush();
  outcome.limit_hits = s.limit_hits;
  return outcome;
}

std::optional<LineFinder::Found> LineFinder::Find(std::uint64_t begin, std::uint64_t end,
                                                  Pick pick) {
  State& s = *state_;
  if (!s.usable) return std::nullopt;
  if (begin >= end) return Found{};
  // Strict UTF-8: a rejected block can reach into what is searched from
  // up to a block away, so the bytes around it must be well-formed too
  // (inside it, every region is checked before it is searched).
  const bool strict = s.plan.encoding == Encoding::Utf8;
  if (strict && pick == Pick::kLast && !WellFormedAround(begin, end)) return std::nullopt;
  s.plan.first_only = pick == Pick::kFirst;
  SearchOutcome outcome;
  const SearchControl control;
  ResultSink sink(control, outcome);
  ProgressMeter progress({}, end - begin);
  bool stopped = false;
  Found found;
  if (!SearchStretch(*s.file, s.plan, begin, end, 0, s.options, sink, control.stop, progress,
                     stopped, found.line_feeds))
    return std::nullopt;
  sink.Flush();
  if (outcome.lines.empty()) return found;
  if (pick == Pick::kLast) {
    found.line = outcome.lines.file_line(outcome.lines.size() - 1);
    return found;
  }
  found.line = outcome.lines.file_line(0);
  if (strict) {
    // The search stopped in the region of the line found: what follows that
    // line, and what comes before the stretch, are checked here.
    const auto start = AfterLineFeeds(begin, end, static_cast<std::uint64_t>(found.line));
    if (!start || !WellFormedAround(begin, NextLineStart(*start, s.end))) return std::nullopt;
  }
  return found;
}

}  // namespace marvetta
