#include "core/browse/lineindex.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "core/browse/logfile.h"
#include "core/source/archivereads.h"
#include "core/source/joinedreads.h"
#include "core/source/logbytes.h"
#include "core/text/newlines.h"
#include "core/work/threads.h"

namespace marvetta {
namespace {

constexpr std::uint64_t kOpenEnd = UINT64_MAX;
constexpr std::uint64_t kThreadThreshold = 64u << 20;
constexpr unsigned kMaxThreads = 4;

// Where a scan stands between two reads; a scan can stop at any byte and
// go on later from here.
struct ScanState {
  std::uint64_t position = 0;          // the next byte to read, at a unit's start
  std::uint64_t newlines = 0;          // LFs passed since the scan's first line
  std::uint64_t last_checkpoint = 0;   // offset of the last checkpoint taken
  std::uint64_t until_checkpoint = 0;  // LFs to pass before the next one
  std::uint64_t partial = 0;           // bytes of an unfinished unit at the end
};

std::uint64_t LinesPerCheckpoint(const IndexOptions& options) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(1, options.lines_per_checkpoint));
}

// Scans from state.position up to `end` (with kOpenEnd, until a read
// returns nothing) through `buffer`, adding a checkpoint {LFs passed, offset}
// to `out` at each line start the rules pick, and handing each read to
// `part` when there is one. Returns false when a read failed or the file
// ended before `end`.
template <typename Checkpoints>
bool Scan(const ReadAtFunction& read, LineEncoding encoding, ScanState& state, std::uint64_t end,
          std::vector<char>& buffer, const IndexOptions& options, Checkpoints& out,
          PassRider::Part* part) {
  const std::uint64_t every = LinesPerCheckpoint(options);
  const std::size_t unit = UnitSize(encoding);
  while (state.position < end) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - state.position));
    std::size_t got = 0;
    try {
      got = read(state.position, buffer.data(), wanted);
    } catch (const std::exception&) {
      got = 0;
    }
    got = std::min(got, wanted);
    // Only whole units count; a part of one at the end is read again.
    state.partial = got % unit;
    got -= state.partial;
    if (got == 0) return end == kOpenEnd;
    if (part) part->Read({buffer.data(), got});
    if (state.position - state.last_checkpoint >= options.bytes_per_checkpoint)
      state.until_checkpoint = 1;
    std::size_t at = 0;
    for (;;) {
      NewlineSearch hit =
          FindNthLineEnd(encoding, buffer.data() + at, got - at, state.until_checkpoint);
      state.newlines += hit.seen;
      if (!hit.found) {
        state.until_checkpoint -= hit.seen;
        break;
      }
      at += hit.offset + unit;
      state.last_checkpoint = state.position + at;
      out.push_back({static_cast<std::int64_t>(state.newlines), state.last_checkpoint});
      state.until_checkpoint = every;
    }
    state.position += got;
  }
  return true;
}

// What one chunk of the pass found. Line numbers in `checkpoints` count the
// LFs from the chunk's start; the merge turns them into file line numbers.
struct ChunkScan {
  bool done = false;
  std::uint64_t bytes = 0;
  std::uint64_t newlines = 0;
  bool reached_end = true;  // false: a read failed or the file ended early
  std::vector<Checkpoint> checkpoints;
  std::unique_ptr<PassRider::Part> part;  // the rider's, when the pass has one
};

// Scans from `state` (a chunk's start: state.position) up to `end`; with end
// kOpenEnd, until a read returns nothing.
ChunkScan ScanChunk(const ReadAtFunction& read, LineEncoding encoding, ScanState state,
                    std::uint64_t end, std::vector<char>& buffer, const IndexOptions& options) {
  const std::uint64_t begin = state.position;
  ChunkScan scan;
  if (options.rider) scan.part = options.rider->Begin(encoding);
  scan.reached_end =
      Scan(read, encoding, state, end, buffer, options, scan.checkpoints, scan.part.get());
  scan.checkpoints.shrink_to_fit();  // it may wait for earlier chunks
  scan.bytes = state.position + state.partial - begin;
  scan.newlines = state.newlines;
  return scan;
}

// How the scan of a chunk begins when nothing before it is known yet: as if
// a checkpoint stood at its start.
ScanState FreshScan(std::uint64_t begin, const IndexOptions& options) {
  return {begin, 0, begin, LinesPerCheckpoint(options)};
}

unsigned ChooseThreads(std::uint64_t size, const IndexOptions& options) {
  if (options.threads > 0) return options.threads;
  if (size < kThreadThreshold) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

std::vector<char> ReadBuffer(const IndexOptions& options, LineEncoding encoding) {
  const std::size_t unit = UnitSize(encoding);
  return std::vector<char>(std::max(unit, options.read_size - options.read_size % unit));
}

// The file's first two bytes, or fewer; none when they cannot be read (the
// pass meets the failure).
std::string FirstBytes(const ReadAtFunction& read) {
  char head[2] = {};
  std::size_t got = 0;
  try {
    got = read(0, head, sizeof head);
  } catch (const std::exception&) {
    got = 0;
  }
  return std::string(head, std::min(got, sizeof head));
}

// The encoding the pass counts in, and where the first line starts: after
// the encoding's mark when the file starts with it.
struct FirstLineStart {
  LineEncoding encoding;
  std::uint64_t offset;
};
FirstLineStart FirstLine(const ReadAtFunction& read, const IndexOptions& options) {
  // Bytes have no mark: nothing to read.
  if (options.encoding == LineEncoding::kBytes) return {LineEncoding::kBytes, 0};
  const std::string first = FirstBytes(read);
  const LineEncoding encoding = options.encoding.value_or(EncodingOfMark(first));
  const std::string_view mark = MarkOf(encoding);
  return {encoding, !mark.empty() && first.starts_with(mark) ? mark.size() : 0};
}

// Lines counted from `start` in `bytes` counted in all: none without a
// whole unit after the start.
std::int64_t LineCount(std::uint64_t bytes, std::uint64_t start, std::size_t unit,
                       std::uint64_t newlines) {
  return (bytes - start) / unit == 0 ? 0 : static_cast<std::int64_t>(newlines) + 1;
}

// The chunks of a pass: chunk i is [begin + i * size, begin + (i + 1) * size),
// whole units, and the last one runs on to the end of the file.
struct Chunks {
  std::uint64_t begin;
  std::uint64_t size;
  std::uint64_t count;

  std::uint64_t BeginOf(std::uint64_t i) const { return begin + i * size; }
  std::uint64_t EndOf(std::uint64_t i) const { return i + 1 == count ? kOpenEnd : BeginOf(i + 1); }
};

// Scans `chunks` on up to `threads` threads, the caller's among them: the
// first chunk from `first`, the others as FreshScan begins them. Each chunk
// is handed to `join(i, scan)` in order, as soon as it and those before it
// are done, under a lock; its checkpoints' line numbers count the LFs from
// its start. A chunk that ended early (a failed read, the file's end) is
// the last joined, and no later chunk is scanned after it. Throws the error
// of the first chunk that could not be joined, or of `join`.
template <typename Join>
void ScanChunks(const ReadAtFunction& read, LineEncoding encoding, const IndexOptions& options,
                const Chunks& chunks, const ScanState& first, unsigned threads, const Join& join) {
  std::vector<ChunkScan> scans(chunks.count);
  std::vector<std::exception_ptr> errors(chunks.count);
  std::exception_ptr failure;
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex joining;
  std::uint64_t joined = 0;
  // Called with `joining` held.
  auto join_finished = [&] {
    while (joined < chunks.count && scans[joined].done && !stopped) {
      if (errors[joined]) {
        failure = errors[joined];
        stopped = true;
        break;
      }
      ChunkScan& scan = scans[joined];
      join(joined, scan);
      if (!scan.reached_end) stopped = true;
      std::vector<Checkpoint>().swap(scan.checkpoints);
      scan.part.reset();
      ++joined;
    }
  };
  auto work = [&] {
    std::vector<char> buffer = ReadBuffer(options, encoding);
    for (std::uint64_t i; !stopped && (i = next.fetch_add(1)) < chunks.count;) {
      ChunkScan scan;
      try {
        scan = ScanChunk(read, encoding, i == 0 ? first : FreshScan(chunks.BeginOf(i), options),
                         chunks.EndOf(i), buffer, options);
      } catch (...) {
        errors[i] = std::current_exception();
      }
      std::lock_guard lock(joining);
      scans[i] = std::move(scan);
      scans[i].done = true;
      try {
        join_finished();
      } catch (...) {
        if (!failure) failure = std::current_exception();
        stopped = true;
      }
      if (stopped) {
        std::vector<Checkpoint>().swap(scans[i].checkpoints);
        scans[i].part.reset();
      }
    }
  };
  RunOnThreads(static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks.count)), work);
  if (failure) std::rethrow_exception(failure);
}

// The first read of a pass over a file, kept: its first bytes tell a
// compressed file, and a plain file's count takes them from here, so that
// telling costs no read of its own. Read-only once made; `read` must
// outlive it.
class FirstRead {
 public:
  FirstRead(const ReadAtFunction& read, std::uint64_t size)
      : read_(read), bytes_(static_cast<std::size_t>(size)) {
    std::size_t got = 0;
    try {
      got = std::min(read(0, bytes_.data(), bytes_.size()), bytes_.size());
    } catch (const std::exception&) {
      got = 0;  // the pass meets the failure again
    }
    bytes_.resize(got);
  }

  Compression compression() const {
    return CompressionOf({bytes_.data(), std::min(bytes_.size(), kMagicBytes)});
  }

  // The file's reads, the kept bytes served from memory.
  ReadAtFunction Reads() const {
    return [this](std::uint64_t offset, void* buffer, std::size_t size) -> std::size_t {
      if (offset >= bytes_.size()) return read_(offset, buffer, size);
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
      std::memcpy(buffer, bytes_.data() + offset, n);
      // The rest from the file, as one read of it would give it.
      if (n < size) n += read_(offset + n, static_cast<char*>(buffer) + n, size - n);
      return n;
    };
  }

 private:
  const ReadAtFunction& read_;
  std::vector<char> bytes_;
};

}  // namespace

Checkpoint LineIndex::CheckpointBefore(std::int64_t line) const {
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                                [](std::int64_t l, const Checkpoint& c) { return l < c.line; });
  return after == checkpoints_.begin() ? checkpoints_.front() : *(after - 1);
}

LineIndex BuildLineIndex(const ReadAtFunction& read, std::uint64_t size,
                         const IndexOptions& options) {
  LineIndex index;
  ExtendLineIndex(read, index, options, size);
  index.TakeFingerprint(read);
  return index;
}

LineIndex BuildLineIndex(const LogFiles& files, const IndexOptions& options) {
  LineIndex index(files);
  files.AdviseSequential();
  ExtendLineIndex(files.Reads(), index, options, files.Size());
  index.TakeFingerprint(files.Reads());
  return index;
}

std::uint64_t LineIndex::file_bytes() const {
  if (set_.empty()) return archive_ ? archive_->input() : byte_count_;
  if (indexed_.empty()) return 0;
  const IndexedFile& last = indexed_.back();
  return set_[indexed_.size() - 1].start +
         (last.archive ? last.archive->input() : byte_count_ - last.text_start);
}

std::uint64_t ExtendLineIndex(const ReadAtFunction& read, LineIndex& index,
                              const IndexOptions& options, std::uint64_t until,
                              const IndexGrown& grown) {
  const std::uint64_t before = index.file_bytes();
  if (!index.set_.empty()) {
    LineIndex::ExtendSet(read, index, options, until, grown);
    return index.file_bytes() - before;
  }
  // Fewer bytes than a magic number are told again: a file that grows
  // from them may turn out to be an archive.
  if (index.byte_count_ < kMagicBytes && !index.archive_) {
    const FirstRead first(read, std::min<std::uint64_t>(options.read_size, until));
    const Compression compression = first.compression();
    if (compression == Compression::kNone)
      return LineIndex::ExtendText(first.Reads(), index, options, until, grown);
    index.line_count_ = 0;
    index.byte_count_ = 0;
    index.checkpoints_ = {{0, 0}};
    index.archive_ = std::make_shared<const ArchiveIndex>(compression, options.archive_checkpoints);
  }
  if (!index.archive_) return LineIndex::ExtendText(read, index, options, until, grown);
  LineIndex::ExtendArchive(read, index, index.archive_, 0, options, until, grown);
  if (index.file_id_ && index.archive_->end() != ArchiveEnd::kCut)
    RememberArchive({*index.file_id_, index.archive_->input(), index.modified_}, index.archive_);
  return index.file_bytes() - std::min(before, index.file_bytes());
}

void LineIndex::ExtendArchive(const ReadAtFunction& read, LineIndex& index,
                              std::shared_ptr<const ArchiveIndex>& archive,
                              std::uint64_t text_start, const IndexOptions& options,
                              std::uint64_t until, const IndexGrown& grown) {
  // The text decompressed beside the count, from the archive's last
  // checkpoint before what is counted (its start while no line is).
  const std::uint64_t counted = index.byte_count_ - text_start;
  const std::uint64_t text_from = index.line_count_ == 0 || counted == 0 ? 0 : counted - 1;
  ArchiveScanOptions scan_options;
  scan_options.spacing = options.archive_spacing;
  ArchiveScan scan(read, archive->compression(), archive, text_from, until, scan_options);
  const ReadAtFunction text = [&scan, text_start](std::uint64_t offset, void* buffer,
                                                  std::size_t size) -> std::size_t {
    if (offset < text_start) return 0;
    return scan.ReadText(offset - text_start, buffer, size);
  };
  IndexOptions in_order = options;
  in_order.threads = 1;
  LineIndex::ExtendText(text, index, in_order, kOpenEnd, grown);
  archive = scan.Finish();
}

void LineIndex::ExtendSet(const ReadAtFunction& read, LineIndex& index,
                          const IndexOptions& options, std::uint64_t until,
                          const IndexGrown& grown) {
  const std::vector<SetFile>& set = index.set_;
  for (std::size_t i = index.indexed_.empty() ? 0 : index.indexed_.size() - 1; i < set.size();
       ++i) {
    const bool last = i + 1 == set.size();
    const std::uint64_t start = set[i].start;
    const std::uint64_t size = last ? kOpenEnd : set[i].status.size;
    if (until <= start && !(size == 0 && until == start)) return;
    const ReadAtFunction own = ShiftedReads(read, start, size);
    if (i == index.indexed_.size()) {
      // A file is begun once its first bytes can be read, which tell how.
      char head[kMagicBytes] = {};
      std::size_t got = 0;
      if (size > 0) {
        try {
          got = own(0, head, sizeof head);
        } catch (const std::exception&) {
          return;
        }
        if (got == 0) return;
      }
      const Compression compression = CompressionOf({head, std::min(got, sizeof head)});
      index.indexed_.push_back(
          {index.byte_count_, compression == Compression::kNone
                                  ? nullptr
                                  : std::make_shared<const ArchiveIndex>(
                                        compression, options.archive_checkpoints)});
    }
    IndexedFile& file = index.indexed_[i];
    const std::uint64_t own_until = until == kOpenEnd ? size : std::min(until - start, size);
    if (file.archive) {
      ExtendArchive(own, index, file.archive, file.text_start, options, own_until, grown);
      const ArchiveIndex& archive = *file.archive;
      if (archive.end() != ArchiveEnd::kCut)
        RememberArchive({set[i].status.id, archive.input(), set[i].status.modified},
                        file.archive);
      if (last || archive.end() != ArchiveEnd::kWhole || archive.input() < size) return;
    } else {
      const std::uint64_t text_start = file.text_start;
      const ReadAtFunction text = [&own, text_start](std::uint64_t offset, void* buffer,
                                                     std::size_t wanted) -> std::size_t {
        if (offset < text_start) return 0;
        return own(offset - text_start, buffer, wanted);
      };
      ExtendText(text, index, options, own_until == kOpenEnd ? kOpenEnd : text_start + own_until,
                 grown);
      if (last || index.byte_count_ - text_start < size) return;
    }
  }
}

std::uint64_t LineIndex::ExtendText(const ReadAtFunction& read, LineIndex& index,
                                    const IndexOptions& options, std::uint64_t until,
                                    const IndexGrown& grown) {
  const std::uint64_t before = index.byte_count_;
  if (index.line_count_ == 0) {
    // Nothing counted yet: how lines end and where the first one starts
    // are decided as a pass over the file as it is now would decide them.
    const FirstLineStart first_line = FirstLine(read, options);
    index.encoding_ = first_line.encoding;
    index.checkpoints_.front().offset = first_line.offset;
    index.byte_count_ = std::max(index.byte_count_, first_line.offset);
  }
  const std::uint64_t every = LinesPerCheckpoint(options);
  const Checkpoint last = index.checkpoints_.back();
  const std::uint64_t start = index.checkpoints_.front().offset;
  const LineEncoding encoding = index.encoding_;
  const std::size_t unit = UnitSize(encoding);
  std::uint64_t newlines =
      index.line_count_ == 0 ? 0 : static_cast<std::uint64_t>(index.line_count_ - 1);
  // A pass of several chunks may leave more than `every` LFs after the last
  // checkpoint; then the next LF takes one.
  const std::uint64_t since = newlines - static_cast<std::uint64_t>(last.line);
  // A part of a unit left at the end is read again.
  const std::uint64_t whole = index.byte_count_ - (index.byte_count_ - start) % unit;

  // Up to `until`, in chunks on several threads where there are enough
  // bytes: the first goes on from the last checkpoint, the others scan as
  // the chunks of a pass do, and they join the index in order as they
  // finish. The last chunk runs on to the end, however far.
  const std::uint64_t chunk =
      std::max<std::uint64_t>(unit, (options.chunk_size + unit - 1) / unit * unit);
  const Chunks chunks{
      whole, chunk, until == kOpenEnd || until <= whole ? 1 : (until - whole + chunk - 1) / chunk};
  const ScanState going_on{whole, 0, last.offset, since < every ? every - since : 1};
  const unsigned threads = ChooseThreads(until > whole ? until - whole : 0, options);
  ScanChunks(read, encoding, options, chunks, going_on, threads,
             [&](std::uint64_t i, const ChunkScan& scan) {
               if (scan.part) options.rider->Join(*scan.part, newlines);
               for (const Checkpoint& local : scan.checkpoints)
                 index.checkpoints_.push_back(
                     {static_cast<std::int64_t>(newlines) + local.line, local.offset});
               newlines += scan.newlines;
               const std::uint64_t was = index.byte_count_;
               index.byte_count_ = chunks.BeginOf(i) + scan.bytes;
               index.line_count_ = LineCount(index.byte_count_, start, unit, newlines);
               if (grown && index.byte_count_ > was) grown(index);
             });
  return index.byte_count_ - before;
}

LineEncoding EncodingOfFile(const ReadAtFunction& read) {
  const Compression compression = CompressionOfFile(read);
  if (compression != Compression::kNone)
    return EncodingOfMark(FirstTextBytes(read, compression, 2));
  return EncodingOfMark(FirstBytes(read));
}

ReadAtFunction TextReads(const ReadAtFunction& file_reads, const LineIndex& index) {
  if (!index.set().empty()) {
    const std::vector<SetFile>& set = index.set();
    const std::vector<IndexedFile>& files = index.indexed_files();
    std::vector<Stretch> texts;
    for (std::size_t i = 0; i < files.size(); ++i) {
      ReadAtFunction own = ShiftedReads(file_reads, set[i].start,
                                        i + 1 == set.size() ? UINT64_MAX : set[i].status.size);
      if (files[i].archive) own = ArchiveTextReads(std::move(own), files[i].archive);
      texts.push_back({i + 1 < files.size() ? files[i + 1].text_start - files[i].text_start
                                            : UINT64_MAX,
                       std::move(own)});
    }
    if (texts.empty()) return [](std::uint64_t, void*, std::size_t) { return std::size_t{0}; };
    return JoinedReads(std::move(texts));
  }
  if (!index.archive()) return file_reads;
  return ArchiveTextReads(file_reads, index.archive());
}

std::optional<std::string> DamageText(const LineIndex& index, std::uint64_t file_size) {
  std::shared_ptr<const ArchiveIndex> archive = index.archive();
  if (!index.set().empty() && !index.indexed_files().empty()) {
    // The file the count ended in, and its own size.
    const std::size_t last = index.indexed_files().size() - 1;
    const SetFile& file = index.set()[last];
    archive = index.indexed_files().back().archive;
    file_size = last + 1 < index.set().size() ? file.status.size : file_size - file.start;
  }
  if (!archive) return std::nullopt;
  const bool damaged = archive->end() == ArchiveEnd::kDamaged ||
                       (archive->end() == ArchiveEnd::kCut && archive->input() >= file_size);
  if (!damaged) return std::nullopt;
  return "The compressed file is damaged after line " + std::to_string(index.line_count()) +
         "; the lines before it are shown.";
}

bool CheckpointHolds(const ReadAtFunction& read, const LineIndex& index,
                     const Checkpoint& checkpoint) {
  if (checkpoint.line == 0) return true;
  const std::size_t unit = UnitSize(index.encoding());
  char bytes[2] = {};
  return read(checkpoint.offset - unit, bytes, unit) == unit &&
         FindNthLineEnd(index.encoding(), bytes, unit, 1).found;
}

}  // namespace marvetta
