#include "core/search/fastsearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "core/search/utf8replay.h"
#include "core/text/bytescan.h"
#include "core/text/newlines.h"
#include "core/text/utf.h"
#include "platform/platform.h"

namespace marvetta {

namespace {

using platform::ReadOnlyFile;

constexpr std::uint64_t kBlockSize = 4096;  // the reader's block size (linereader.h)

// How the lines of the file are tested.
enum class Mode {
  kEvery,    // empty search text: every line matches
  kNever,    // the text holds a line break, which no line holds
  kFinder,   // the text is searched for in the encoded data
  kDecoded,  // each line is decoded and the text searched for in it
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
  std::u16string folded_text;  // kDecoded: the text, folded when `fold`
  std::optional<scan::Finder<std::uint8_t>> byte_finder;
  std::optional<scan::Finder<char16_t>> unit_finder;
  std::uint64_t data_end = 0;  // where the text of the file ends
  // A failed NextLine before the last line (the UTF-16 one-byte last block).
  bool empty_line_before_last = false;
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
  ResultStore lines;            // file lines counted from the part's start
  std::int64_t line_feeds = 0;  // in the whole part
  bool irregular = false;       // the part cannot be proven: the reference decides
  bool out_of_memory = false;   // the lines stop where memory ran out
};

// The one open file all parts read, so that they read the same file even
// when its name is given to another meanwhile (a log rotated). A file
// object is not for use from two threads at once: reads take turns.
struct SharedFile {
  ReadOnlyFile& file;
  std::mutex turn;
};

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool ReadFully(SharedFile& shared, std::uint64_t offset, void* buffer, std::size_t size) {
  std::lock_guard<std::mutex> lock(shared.turn);
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    std::size_t got = shared.file.ReadAt(offset, at, size);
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

// Searches one part, reading it in large pieces cut back to whole lines.
template <typename Lane>
class PartSearch {
 public:
  PartSearch(const Plan& plan, PartResult& result, const std::atomic<bool>& abandon)
      : plan_(plan), result_(result), abandon_(abandon), breaks_(plan.swapped) {}

  // The line feeds passed so far: all of the part's once Run succeeded.
  std::int64_t line_feeds() const { return feeds_; }

  // False when the part must go to the reference.
  bool Run(SharedFile& file, Part part, std::size_t read_size) {
    std::uint64_t lanes = std::min<std::uint64_t>(read_size, part.end - part.begin) / sizeof(Lane);
    std::vector<Lane> buffer(std::max<std::size_t>(static_cast<std::size_t>(lanes), 2));
    std::size_t carry = 0;
    std::uint64_t offset = part.begin;
    for (;;) {
      if (abandon_.load(std::memory_order_relaxed)) return false;
      if (carry == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than it
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>((part.end - offset) / sizeof(Lane), buffer.size() - carry));
      if (!ReadFully(file, offset, buffer.data() + carry, want * sizeof(Lane))) return false;
      offset += want * sizeof(Lane);
      std::size_t filled = carry + want;
      bool last = offset == part.end;
      std::size_t whole = last ? filled : WholeLines(buffer.data(), filled, breaks_);
      if (!Region(buffer.data(), whole, last && part.end == plan_.data_end)) return false;
      if (last) return true;
      carry = filled - whole;
      std::memmove(buffer.data(), buffer.data() + whole, carry * sizeof(Lane));
    }
  }

 private:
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
        CountFeeds(p, end);
        break;
      case Mode::kEvery:
        for (const Lane* line = p; line < end;) {
          const Lane* stop = scan::FindBreak(line, end, breaks_.lf, breaks_.cr);
          const Lane* next = AfterBreak(stop, end);
          if (final && next == end && plan_.empty_line_before_last) Emit(line, line);
          Emit(line, stop);
          PassBreak(stop, next);
          line = next;
        }
        break;
      case Mode::kDecoded:
        for (const Lane* line = p; line < end;) {
          const Lane* stop = scan::FindBreak(line, end, breaks_.lf, breaks_.cr);
          const Lane* next = AfterBreak(stop, end);
          TestDecoded(line, stop);
          PassBreak(stop, next);
          line = next;
        }
        break;
      case Mode::kFinder: {
        const Lane* counted = p;  // line feeds before it are in feeds_
        for (const Lane* from = p; from < end;) {
          const Lane* found = Find(from, end);
          if (!found) break;
          const Lane* before = scan::FindLastBreak(from, found, breaks_.lf, breaks_.cr);
          const Lane* stop = scan::FindBreak(found, end, breaks_.lf, breaks_.cr);
          const Lane* start = before ? before + 1 : from;
          CountFeeds(counted, start);
          counted = start;
          Emit(start, stop);
          // A LF right after a CR at `stop` is skipped by the next search
          // for the line's start.
          from = stop == end ? end : stop + 1;
        }
        CountFeeds(counted, end);
        break;
      }
    }
    return true;
  }

  // Counts the line feeds of [begin, end) into feeds_.
  void CountFeeds(const Lane* begin, const Lane* end) {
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

  // Adds the line [begin, end) of raw data to the results.
  void Emit(const Lane* begin, const Lane* end) {
    if constexpr (sizeof(Lane) == 1) {
      // Kept as they are where they are the line's own UTF-8; otherwise the
      // decoder says what the line is (U+FFFD for what has no meaning).
      bool as_is = plan_.encoding == Encoding::Utf8 ||
                   (plan_.encoding == Encoding::Ascii ? scan::IsAscii(begin, end)
                                                      : scan::IsWellFormedUtf8(begin, end));
      if (as_is) {
        result_.lines.append_utf8(Bytes(begin, end), feeds_);
      } else {
        line_.clear();
        plan_.decoder->Decode(Bytes(begin, end), line_);
        result_.lines.append(line_, feeds_);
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
      result_.lines.append_utf8(bytes_, feeds_);
    }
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
      if (HoldsText(plan_, line_)) result_.lines.append(line_, feeds_);
    }
  }

  const Plan& plan_;
  PartResult& result_;
  const std::atomic<bool>& abandon_;
  Breaks<Lane> breaks_;
  std::u16string line_;     // scratch: one decoded line
  std::string bytes_;       // scratch: one line as stored
  std::int64_t feeds_ = 0;  // line feeds from the part's start to the current line
};

// The first line start at or after `target` (a lane boundary), found within
// a window read there; 0 when the window holds none.
template <typename Lane>
std::uint64_t LineStartNear(SharedFile& file, std::uint64_t target, std::uint64_t end,
                            Breaks<Lane> breaks) {
  constexpr std::size_t kWindow = std::size_t{64} << 10;
  std::size_t lanes = static_cast<std::size_t>(
      std::min<std::uint64_t>(kWindow / sizeof(Lane), (end - target) / sizeof(Lane)));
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

template <typename Lane>
std::vector<Part> CutIntoParts(SharedFile& file, std::uint64_t begin, std::uint64_t end,
                               std::uint64_t count, bool swapped) {
  std::vector<Part> parts;
  std::uint64_t start = begin;
  for (std::uint64_t k = 1; k < count; ++k) {
    std::uint64_t target = begin + (end - begin) / count * k / sizeof(Lane) * sizeof(Lane);
    if (target <= start) continue;
    std::uint64_t cut = LineStartNear<Lane>(file, target, end, Breaks<Lane>(swapped));
    if (cut <= start || cut >= end) continue;
    parts.push_back({start, cut});
    start = cut;
  }
  parts.push_back({start, end});
  return parts;
}

template <typename Lane>
void SearchPart(SharedFile& file, Part part, const Plan& plan, std::size_t read_size,
                PartResult& result, std::atomic<bool>& abandon) {
  try {
    PartSearch<Lane> search(plan, result, abandon);
    if (!search.Run(file, part, read_size)) result.irregular = true;
    result.line_feeds = search.line_feeds();
  } catch (const std::bad_alloc&) {
    result.out_of_memory = true;
  } catch (const std::exception&) {
    result.irregular = true;  // a read error: the reference knows what it means
  }
  if (result.irregular) abandon.store(true, std::memory_order_relaxed);
}

// Runs the parts, the first on this thread; false when any is irregular.
template <typename Lane>
bool SearchParts(SharedFile& file, const std::vector<Part>& parts, const Plan& plan,
                 std::size_t read_size, std::vector<PartResult>& results) {
  results.resize(parts.size());
  std::atomic<bool> abandon{false};
  std::vector<std::thread> threads;
  std::vector<std::size_t> here = {0};  // parts searched on this thread
  for (std::size_t i = 1; i < parts.size(); ++i) {
    try {
      threads.emplace_back(SearchPart<Lane>, std::ref(file), parts[i], std::cref(plan), read_size,
                           std::ref(results[i]), std::ref(abandon));
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had
    }
  }
  for (std::size_t i : here) SearchPart<Lane>(file, parts[i], plan, read_size, results[i], abandon);
  for (std::thread& thread : threads) thread.join();
  return std::none_of(results.begin(), results.end(),
                      [](const PartResult& r) { return r.irregular; });
}

}  // namespace

SearchOutcome SearchLinesFast(const std::string& path, std::u16string_view text,
                              bool case_sensitive, Encoding encoding,
                              const FastSearchOptions& options) {
  if (options.used_reference) *options.used_reference = false;
  auto reference = [&] {
    if (options.used_reference) *options.used_reference = true;
    return SearchLinesReference(path, text, case_sensitive, encoding);
  };
  if (encoding == Encoding::Utf7) return reference();

  std::optional<ReadOnlyFile> opened;
  try {
    opened.emplace(ReadOnlyFile::Open(path));
  } catch (const platform::SystemError& error) {
    throw std::runtime_error(CannotOpenFileMessage(path, error.code()));
  }
  SharedFile file{*opened, {}};

  // The data: the file after the decoder's own mark, for UTF-16 whole code
  // units only (an odd last byte is dropped).
  Plan plan{encoding, &DecoderFor(encoding), false, Mode::kEvery, !case_sensitive, {}, {}, {}};
  const bool wide = IsWide(encoding);
  std::uint64_t size, begin = 0, end;
  try {
    // The size of anything but a plain file (a pipe), and the size 0 of a
    // file under /proc, say nothing of what reading it gives. (A truly empty
    // file costs the reference nothing.) A size larger than what can be
    // read makes a read come short, which hands the file over as well.
    size = opened->Size();
    if (!opened->IsRegularFile() || size == 0) return reference();
    std::string_view mark = plan.decoder->ByteOrderMark();
    char head[4] = {};
    if (!mark.empty() && size >= mark.size() && ReadFully(file, 0, head, mark.size()) &&
        std::string_view(head, mark.size()) == mark)
      begin = mark.size();
  } catch (const std::exception&) {
    return reference();
  }
  end = size;
  SearchOutcome outcome;
  if (wide) {
    end = begin + (size - begin) / 2 * 2;
    bool big_endian_file = encoding == Encoding::Utf16BE;
    plan.swapped = big_endian_file != (std::endian::native == std::endian::big);
    // A last block of a single byte (a mark and one byte is such a block
    // too) is rejected. The reader reads it when its scan reaches the end of
    // the text before it: inside the NextLine of the last line, which then
    // fails once (an empty line before the last), unless that line ended
    // with CR LF and left nothing buffered, so that AtEndOfData fails.
    if (size % kBlockSize == 1 || (begin == 2 && size == 3)) {
      outcome.read_failed = true;
      char tail[4] = {};
      try {
        plan.empty_line_before_last =
            begin < end && text.empty() &&
            !(end - begin >= 4 && ReadFully(file, end - 4, tail, 4) &&
              std::string_view(tail, 4) == (big_endian_file ? std::string_view("\0\r\0\n", 4)
                                                            : std::string_view("\r\0\n\0", 4)));
      } catch (const std::exception&) {
        return reference();
      }
      if (begin == end) return outcome;  // no text at all: no line
    }
  }
  plan.data_end = end;

  if (begin == end) {
    // Nothing but the mark: the reader hands out one empty line.
    if (size > 0 && text.empty()) outcome.lines.append(u"", 0);
    return outcome;
  }

  if (text.empty()) {
    plan.mode = Mode::kEvery;
  } else if (text.find_first_of(u"\r\n") != std::u16string_view::npos) {
    plan.mode = Mode::kNever;
  } else if (wide) {
    plan.mode = Mode::kFinder;
    plan.unit_finder.emplace(std::span<const char16_t>(text.data(), text.size()), plan.fold,
                             plan.swapped);
  } else if (SearchableInBytes(text, encoding)) {
    plan.mode = Mode::kFinder;
    std::string bytes = Utf16ToUtf8(text);
    plan.byte_finder.emplace(std::span<const std::uint8_t>(
                                 reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                             plan.fold);
  } else {
    plan.mode = Mode::kDecoded;
    plan.folded_text = plan.fold ? FoldAsciiCapitals(text) : std::u16string(text);
  }

  unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
  std::uint64_t part_size = std::max<std::uint64_t>(options.part_size, 1);
  std::uint64_t count =
      std::clamp<std::uint64_t>((end - begin) / part_size, 1, std::max(threads, 1u));
  std::vector<PartResult> results;
  bool proven;
  try {
    if (wide) {
      std::vector<Part> parts = CutIntoParts<char16_t>(file, begin, end, count, plan.swapped);
      proven = SearchParts<char16_t>(file, parts, plan, options.read_size, results);
    } else {
      std::vector<Part> parts = CutIntoParts<std::uint8_t>(file, begin, end, count, false);
      proven = SearchParts<std::uint8_t>(file, parts, plan, options.read_size, results);
    }
  } catch (const std::exception&) {
    proven = false;
  }
  if (!proven) {
    results.clear();
    // "UTF-8" with ill-formed bytes: the reader's blocks followed on bytes.
    if (encoding == Encoding::Utf8) {
      try {
        std::u16string decoded;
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
            case Mode::kDecoded:
              break;
          }
          decoded.clear();
          plan.decoder->Decode(line, decoded);
          return HoldsText(plan, decoded);
        };
        outcome.read_failed = ReplayUtf8Search(*opened, size, matches, outcome.lines);
        return outcome;
      } catch (const std::exception&) {
        outcome.lines.clear();  // a read error or no memory: the reference decides
      }
    }
    opened.reset();
    return reference();
  }
  opened.reset();

  // The parts' lines follow each other; where memory ran out the search
  // ends with the lines found so far.
  try {
    std::int64_t first_line = 0;  // of the part
    for (PartResult& result : results) {
      outcome.lines.append_all(std::move(result.lines), first_line);
      if (result.out_of_memory) break;
      first_line += result.line_feeds;
    }
  } catch (const std::bad_alloc&) {
  }
  return outcome;
}

}  // namespace marvetta
