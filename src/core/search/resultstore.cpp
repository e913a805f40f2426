/*
 * Turns appended lines into sealed blocks and reads them back one block at a time. New lines
 * gather in open_; Seal passes them to Pack, which adds the numbers behind the text and compresses
 * both, while append_placed stores only positions in a file through Place. Every read goes through
 * WithLine, which serves open_ directly or unpacks the wanted block into cache_ under its mutex.
 * Each block's `first` is its index in the whole store, so blocks_ stays sorted by it, and code
 * that adds, joins or cuts blocks must keep `first`, sealed_lines_ and text_bytes_ in step.
 * KeepText later swaps placed blocks for packed ones at the same index.
 */
#include "core/search/resultstore.h"

#include <lz4.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "core/text/encoding.h"
#include "core/work/threads.h"

namespace marvetta {

namespace {

// LZ4's trade of speed for size: 1 is its default, larger is faster and
// looser. On logs 4 compresses about 15% faster than 1, to a few percent
// more bytes.
constexpr int kAcceleration = 4;

// Threads that keep placed lines' text at once (KeepText), one per core.
constexpr unsigned kMaxKeepThreads = 4;

// Seven bits to a byte, lowest first, the top bit set on all but the last byte. 300 becomes AC 02:
// its low seven bits 2C with the top bit added, then 300 >> 7 = 2. Zero still takes one byte.
void PutNumber(std::uint64_t value, std::string& out) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Moves `at` past the number read, so calls in a row walk the list in the order it was written.
// There is no end check: the caller must read exactly as many numbers as the block's count calls
// for.
std::uint64_t TakeNumber(const char*& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return value;
  }
}

// A signed step as an unsigned number, small either way.
std::uint64_t ZigZag(std::int64_t step) {
  // 0, -1, 1, -2 become 0, 1, 2, 3. Without this a step of -1 would be a huge unsigned number and
  // take ten bytes in PutNumber.
  return (static_cast<std::uint64_t>(step) << 1) ^ static_cast<std::uint64_t>(step >> 63);
}

std::int64_t UnZigZag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

void ResultStore::Lines::clear() {
  text.clear();
  ends.clear();
  file_lines.clear();
}

// Moves nothing: a mutex cannot be moved, and the cached index means something only for the
// blocks_ it was read from. The target just forgets its block, which the next read unpacks again.
ResultStore::ReadCache& ResultStore::ReadCache::operator=(ReadCache&&) noexcept {
  block = SIZE_MAX;
  lines = Lines();
  return *this;
}

ResultStore::ResultStore(ResultStore&& other) noexcept { *this = std::move(other); }

ResultStore& ResultStore::operator=(ResultStore&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::move(other.blocks_);
  sealed_lines_ = other.sealed_lines_;
  open_ = std::move(other.open_);
  text_bytes_ = other.text_bytes_;
  scratch_ = std::move(other.scratch_);
  file_ = std::move(other.file_);
  cache_ = std::move(other.cache_);
  // The counters are plain copies, so `other` must be zeroed by hand, or its size() would still
  // count lines it no longer has.
  other.blocks_.clear();
  other.sealed_lines_ = 0;
  other.open_.clear();
  other.text_bytes_ = 0;
  other.cache_ = ReadCache();
  return *this;
}

// Needs at least one line, as it takes the front of file_lines. The numbers are written onto the
// end of the caller's own text to spare a second buffer, and cut off again on both ways out.
ResultStore::Block ResultStore::Pack(Lines& lines, std::uint64_t first) {
  const std::size_t count = lines.ends.size();
  std::string& plain = lines.text;
  const std::size_t text_size = plain.size();
  Block block;
  try {
    std::size_t previous_end = 0;
    std::int64_t previous_line = lines.file_lines.front();
    for (std::size_t k = 0; k < count; ++k) {
      PutNumber(lines.ends[k] - previous_end, plain);
      PutNumber(ZigZag(lines.file_lines[k] - previous_line), plain);
      previous_end = lines.ends[k];
      previous_line = lines.file_lines[k];
    }
    block = Block{first,  lines.file_lines.front(), count, text_size, plain.size(), plain.size(),
                  nullptr};
    std::unique_ptr<char[]> packed;
    // LZ4 takes its sizes as int and has an upper limit. Larger input, as from one enormous line,
    // stays plain, and so the int casts here and in Unpack hold for every compressed block.
    if (plain.size() <= static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
      const int size = static_cast<int>(plain.size());
      const int bound = LZ4_compressBound(size);
      packed = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bound));
      const int got = LZ4_compress_fast(plain.data(), packed.get(), size, bound, kAcceleration);
      // Must be strictly smaller: Unpack tells a plain block by stored_size equal to plain_size,
      // so a compressed result of that same size would be taken for plain text.
      if (got > 0 && static_cast<std::size_t>(got) < plain.size())
        block.stored_size = static_cast<std::size_t>(got);
    }
    // Kept at its own size: compressed, or plain when that gained nothing.
    block.bytes = std::make_unique_for_overwrite<char[]>(block.stored_size);
    std::copy_n(block.stored_size < plain.size() ? packed.get() : plain.data(), block.stored_size,
                block.bytes.get());
  } catch (...) {
    plain.resize(text_size);
    throw;
  }
  plain.resize(text_size);
  return block;
}

// The order gives the all-or-nothing promise: Pack and push_back are the steps that may throw, and
// the count and open_ change only after both. Without open lines it does nothing, so no block is
// ever empty.
void ResultStore::Seal() {
  const std::size_t count = open_.ends.size();
  if (count == 0) return;
  blocks_.push_back(Pack(open_, sealed_lines_));
  sealed_lines_ += count;
  open_.clear();
  // A block made large by one long line gives its room back.
  if (open_.text.capacity() > 4 * kBlockBytes) open_.text = std::string();
}

// For a placed block the result of ReadPlaced is dropped on purpose: lines whose bytes changed
// come out empty, but their count and file line numbers are still right.
void ResultStore::Unpack(const Block& block, Lines& lines) const {
  if (block.placed) {
    ReadPlaced(block, lines);
    return;
  }
  lines.clear();
  std::string& plain = lines.text;
  plain.resize(block.plain_size);
  if (block.stored_size == block.plain_size) {
    std::copy_n(block.bytes.get(), block.plain_size, plain.data());
  } else if (LZ4_decompress_safe(
                 block.bytes.get(), plain.data(), static_cast<int>(block.stored_size),
                 static_cast<int>(block.plain_size)) != static_cast<int>(block.plain_size)) {
    throw std::logic_error("a stored block does not decompress");
  }
  lines.ends.reserve(block.count);
  lines.file_lines.reserve(block.count);
  // The numbers start where the text ends. They must be read before the resize below cuts them
  // off, as `at` points into the same string.
  const char* at = plain.data() + block.text_size;
  std::size_t end = 0;
  std::int64_t line = block.first_file_line;
  for (std::size_t k = 0; k < block.count; ++k) {
    end += TakeNumber(at);
    line += UnZigZag(TakeNumber(at));
    lines.ends.push_back(end);
    lines.file_lines.push_back(line);
  }
  plain.resize(block.text_size);
}

// Rebuilds the ends and file lines from the block's own numbers even when the file's bytes no
// longer match, so the line count never changes. Only the text depends on the check.
bool ResultStore::ReadPlaced(const Block& block, Lines& lines) const {
  lines.clear();
  std::string& text = lines.text;
  text.resize(block.span_size);
  bool same = false;
  try {
    std::size_t got = 0;
    // One read may return less than asked for, so it repeats until the span is full. A read of 0
    // is the end of the file: it has become shorter, and `same` stays false.
    while (got < text.size()) {
      const std::size_t read =
          file_->ReadAt(block.file_offset + got, text.data() + got, text.size() - got);
      if (read == 0) break;
      got += read;
    }
    same = got == text.size() && XXH3_64bits(text.data(), text.size()) == block.check;
  } catch (const platform::SystemError&) {
    same = false;  // unreadable now: as good as changed
  }
  lines.ends.reserve(block.count);
  lines.file_lines.reserve(block.count);
  // Each line's bytes move down over the line breaks before them.
  const char* at = block.bytes.get();
  std::size_t from = 0;
  std::size_t to = 0;
  std::int64_t line = block.first_file_line;
  for (std::size_t k = 0; k < block.count; ++k) {
    from += TakeNumber(at);
    const std::size_t length = TakeNumber(at);
    line += UnZigZag(TakeNumber(at));
    // Lines of 5 and 3 bytes with a two-byte break between them span 10 bytes: the second moves
    // from 7 down to 5, and the ends are 5 and 8. Source and target may overlap, hence memmove.
    // When the check failed, `to` stays 0 and each line ends at 0.
    if (same) {
      std::memmove(text.data() + to, text.data() + from, length);
      to += length;
    }
    from += length;
    lines.ends.push_back(to);
    lines.file_lines.push_back(line);
  }
  text.resize(to);
  return same;
}

template <typename Read>
auto ResultStore::WithLine(std::size_t i, Read read) const {
  // Held until `read` has returned, because the lines it is given may be replaced by the next
  // reader. So `read` must return a value of its own, not a view or reference into them.
  std::lock_guard<std::mutex> lock(cache_.turn);
  if (i >= sealed_lines_) return read(open_, i - sealed_lines_);
  std::size_t k = cache_.block;
  if (k >= blocks_.size() || i < blocks_[k].first || i - blocks_[k].first >= blocks_[k].count) {
    // The last block whose first line is at or before line i.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), i,
                                  [](std::size_t n, const Block& b) { return n < b.first; });
    k = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    // If Unpack throws, cache_.lines may be half filled; the old index would then pass it off as a
    // whole block.
    cache_.block = SIZE_MAX;  // until the block is whole
    Unpack(blocks_[k], cache_.lines);
    cache_.block = k;
  }
  return read(cache_.lines, static_cast<std::size_t>(i - blocks_[k].first));
}

std::string ResultStore::line(std::size_t i) const {
  return WithLine(i, [](const Lines& lines, std::size_t k) {
    const std::size_t start = k == 0 ? 0 : lines.ends[k - 1];
    return lines.text.substr(start, lines.ends[k] - start);
  });
}

std::u16string ResultStore::line_utf16(std::size_t i) const {
  return WithLine(i, [](const Lines& lines, std::size_t k) {
    const std::size_t start = k == 0 ? 0 : lines.ends[k - 1];
    return Wtf8ToUtf16(std::string_view(lines.text).substr(start, lines.ends[k] - start));
  });
}

std::int64_t ResultStore::file_line(std::size_t i) const {
  return WithLine(i, [](const Lines& lines, std::size_t k) { return lines.file_lines[k]; });
}

void ResultStore::append_utf8(std::string_view bytes, std::int64_t file_line) {
  // Checked before adding, so a block may pass kBlockBytes by its last line, and a single line of
  // any length still fits in one block.
  if (open_.text.size() >= kBlockBytes || open_.ends.size() >= kBlockLines) Seal();
  if (open_.text.capacity() < kBlockBytes) open_.text.reserve(kBlockBytes + kBlockBytes / 4);
  const std::size_t old_size = open_.text.size();
  open_.text.append(bytes);
  // All three or none: a line number without its line would shift every
  // later number.
  try {
    open_.ends.push_back(open_.text.size());
    try {
      open_.file_lines.push_back(file_line);
    } catch (...) {
      open_.ends.pop_back();
      throw;
    }
  } catch (...) {
    open_.text.resize(old_size);
    throw;
  }
  text_bytes_ += bytes.size();
}

void ResultStore::append(std::u16string_view text, std::int64_t file_line) {
  scratch_.clear();
  AppendWtf8(text, scratch_);
  append_utf8(scratch_, file_line);
}

// `lines` must not be empty, and must be in rising order without overlap: the gap from the
// previous line's end is unsigned and would wrap otherwise. The first gap is 0, as counting starts
// at the first line's start.
ResultStore::Block ResultStore::Place(std::string_view bytes, std::uint64_t offset,
                                      std::span<const Placed> lines, std::uint64_t first) {
  const std::size_t begin = lines.front().start;
  const std::size_t end = lines.back().start + lines.back().length;
  Block block;
  block.first = first;
  block.first_file_line = lines.front().file_line;
  block.count = lines.size();
  block.placed = true;
  block.file_offset = offset + begin;
  block.span_size = end - begin;
  block.check = XXH3_64bits(bytes.data() + begin, end - begin);
  std::string numbers;
  numbers.reserve(3 * lines.size());
  std::size_t previous_end = begin;
  std::int64_t previous_line = block.first_file_line;
  for (const Placed& line : lines) {
    PutNumber(line.start - previous_end, numbers);
    PutNumber(line.length, numbers);
    PutNumber(ZigZag(line.file_line - previous_line), numbers);
    previous_end = line.start + line.length;
    previous_line = line.file_line;
  }
  block.plain_size = block.stored_size = numbers.size();
  block.bytes = std::make_unique_for_overwrite<char[]>(numbers.size());
  std::copy_n(numbers.data(), numbers.size(), block.bytes.get());
  return block;
}

void ResultStore::append_placed(std::shared_ptr<platform::ReadOnlyFile> file,
                                std::string_view bytes, std::uint64_t offset,
                                std::span<const Placed> lines) {
  if (lines.empty()) return;
  if (file_ && file_ != file) throw std::logic_error("lines placed in two files");
  // Lines still open come before the placed ones, so they must become a block first; sealed_lines_
  // is then the index of the first placed line.
  Seal();
  // Blocks of at most kBlockLines lines, all made before any is added.
  std::vector<Block> placed;
  // Rounded up: 40000 lines make three blocks, of 16384, 16384 and 7232 lines.
  placed.reserve((lines.size() + kBlockLines - 1) / kBlockLines);
  std::uint64_t text_bytes = 0;
  for (std::size_t from = 0; from < lines.size(); from += kBlockLines) {
    const auto some = lines.subspan(from, std::min(kBlockLines, lines.size() - from));
    placed.push_back(Place(bytes, offset, some, sealed_lines_ + from));
  }
  for (const Placed& line : lines) text_bytes += line.length;
  // Room is made first, so the moves below cannot fail halfway and leave only some of the blocks
  // added.
  blocks_.reserve(blocks_.size() + placed.size());
  for (Block& block : placed) blocks_.push_back(std::move(block));
  file_ = std::move(file);
  sealed_lines_ += lines.size();
  text_bytes_ += text_bytes;
}

bool ResultStore::has_places() const {
  return std::any_of(blocks_.begin(), blocks_.end(), [](const Block& b) { return b.placed; });
}

std::uint64_t ResultStore::KeepText(const std::stop_token& stop) {
  std::atomic<std::uint64_t> lost{0};
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // the first thread's that failed
  std::mutex failing;
  // Each block on whichever thread takes it. Only this call changes a block
  // once appending has stopped, so a block is read without the cache's
  // turn, and replaced under it.
  auto work = [&] {
    Lines lines;
    // The index is taken last, only when neither a stop nor a failure is seen, and the shared
    // counter gives each block to one thread. Blocks not reached stay placed and can still be read
    // from the file.
    for (std::size_t k; !stop.stop_requested() && !failed && (k = next++) < blocks_.size();) {
      if (!blocks_[k].placed) continue;
      try {
        if (!ReadPlaced(blocks_[k], lines)) lost += blocks_[k].count;
        Block kept = Pack(lines, blocks_[k].first);
        // Held just for the swap: reading the file and compressing happen outside it, so readers
        // of other lines wait little.
        std::lock_guard<std::mutex> lock(cache_.turn);
        blocks_[k] = std::move(kept);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failing);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  // hardware_concurrency() may return 0 when the number is unknown; the clamp makes that one
  // thread.
  RunOnThreads(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxKeepThreads), work);
  if (failure) std::rethrow_exception(failure);
  std::lock_guard<std::mutex> lock(cache_.turn);
  if (!has_places()) file_.reset();  // the file is needed no more
  return lost;
}

void ResultStore::append_all(ResultStore&& other, std::int64_t line_shift) {
  if (other.empty()) return other.clear();
  if (file_ && other.file_ && file_ != other.file_)
    throw std::logic_error("lines placed in two files");
  // Whole blocks on both sides, so other's follow this store's as they are.
  Seal();
  other.Seal();
  blocks_.reserve(blocks_.size() + other.blocks_.size());
  for (Block& block : other.blocks_) {
    // Done before sealed_lines_ grows below, so it is still this store's own count. Shifting
    // first_file_line is enough for the whole block, since its other line numbers are stored as
    // steps from it.
    block.first += sealed_lines_;
    block.first_file_line += line_shift;
    blocks_.push_back(std::move(block));
  }
  sealed_lines_ += other.sealed_lines_;
  text_bytes_ += other.text_bytes_;
  if (other.file_) file_ = std::move(other.file_);
  other.clear();
}

void ResultStore::clear() {
  // Fresh containers instead of clear(), which would keep the vectors' memory allocated.
  blocks_ = std::vector<Block>();
  sealed_lines_ = 0;
  open_ = Lines();
  text_bytes_ = 0;
  scratch_ = std::string();
  file_.reset();
  cache_ = ReadCache();
}

void ResultStore::truncate(std::size_t count) {
  if (count >= size()) return;
  if (count < sealed_lines_) {
    // The block the cut falls in becomes the open one, plain; the blocks
    // after it go.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), count,
                                  [](std::size_t n, const Block& b) { return n < b.first; });
    const auto k = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    Lines lines;
    // Unpacked into a local first: this is the step that may run out of memory, and nothing in the
    // store has changed yet.
    Unpack(blocks_[k], lines);
    std::uint64_t dropped = 0;
    for (std::size_t b = k; b < blocks_.size(); ++b) dropped += blocks_[b].text_size;
    text_bytes_ -= dropped + open_.text.size();
    sealed_lines_ = blocks_[k].first;
    blocks_.resize(k);
    open_ = std::move(lines);
    text_bytes_ += open_.text.size();
    std::lock_guard<std::mutex> lock(cache_.turn);
    // The block's index may soon belong to a different block, sealed from new lines, and the cache
    // would answer for it with the old text.
    cache_.block = SIZE_MAX;
  }
  // From here the cut lies in open_ in either case. A cut right at a block's start gives keep = 0
  // and leaves open_ empty.
  const std::size_t keep = count - sealed_lines_;
  const std::size_t end = keep == 0 ? 0 : open_.ends[keep - 1];
  text_bytes_ -= open_.text.size() - end;
  open_.text.resize(end);
  open_.ends.resize(keep);
  open_.file_lines.resize(keep);
  if (blocks_.empty() || std::none_of(blocks_.begin(), blocks_.end(),
                                      [](const Block& b) { return b.placed; }))
    file_.reset();  // no line is placed in it any more
}

std::uint64_t ResultStore::Lines::bytes() const {
  return text.size() + ends.size() * sizeof(ends[0]) + file_lines.size() * sizeof(file_lines[0]);
}

std::uint64_t ResultStore::stored_bytes() const {
  std::uint64_t bytes = open_.bytes();
  for (const Block& block : blocks_) bytes += block.stored_size;
  std::lock_guard<std::mutex> lock(cache_.turn);
  return bytes + cache_.lines.bytes();
}

void AppendUtf8Line(std::string_view line, std::string& out) {
  // A surrogate's three-byte form is ED A0..BF xx; no well-formed sequence
  // has ED followed by A0 or more.
  std::size_t from = 0;
  for (std::size_t at = line.find('\xED'); at != std::string_view::npos;
       at = line.find('\xED', at + 1)) {
    // ED 9F BF, a valid character, has a second byte below A0 and is copied as it is. For "a", ED
    // A0 80, "b", the "a" and the replacement are written, and both copying and searching go on at
    // "b".
    if (at + 2 < line.size() && static_cast<unsigned char>(line[at + 1]) >= 0xA0) {
      out.append(line.substr(from, at - from));
      out.append("\xEF\xBF\xBD");
      from = at + 3;
      at += 2;
    }
  }
  out.append(line.substr(from));
}

}  // namespace marvetta
