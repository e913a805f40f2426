#include "core/source/logbytes.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/source/archivereads.h"
#include "core/source/joinedreads.h"

namespace marvetta {
namespace {

// Below this much text per checkpoint, parts of the text far apart cost no
// more than parts near each other.
constexpr std::uint64_t kSpreadBytes = std::uint64_t{16} << 20;
constexpr std::size_t kRemembered = 8;

struct Remembered {
  platform::FileStatus status;
  std::weak_ptr<const ArchiveIndex> index;
};

std::mutex remembered_mutex;
std::vector<Remembered> remembered;  // the newest last

// The bytes of one file, as BytesOf; with `pass` false, a compressed file
// whose checkpoints no count made is not decompressed: its format and
// status instead (BytesOrArchiveOf).
std::variant<LogBytes, ArchiveToRead> BytesOfFile(platform::ReadOnlyFile& file,
                                                  std::stop_token stop, bool pass = true);

}  // namespace

Compression CompressionOfFile(const ReadAtFunction& read) {
  char head[kMagicBytes] = {};
  std::size_t got = 0;
  try {
    got = std::min(read(0, head, sizeof head), sizeof head);
  } catch (const std::exception&) {
    got = 0;
  }
  return CompressionOf({head, got});
}

std::shared_ptr<const ArchiveIndex> RememberedArchive(const platform::FileStatus& status) {
  std::lock_guard lock(remembered_mutex);
  for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
    if (it->status.id == status.id && it->status.size == status.size &&
        it->status.modified == status.modified)
      if (auto index = it->index.lock()) return index;
  return nullptr;
}

void RememberArchive(const platform::FileStatus& status,
                     const std::shared_ptr<const ArchiveIndex>& index) {
  std::lock_guard lock(remembered_mutex);
  std::erase_if(remembered,
                [&](const Remembered& r) { return r.index.expired() || r.status.id == status.id; });
  remembered.push_back({status, index});
  if (remembered.size() > kRemembered) remembered.erase(remembered.begin());
}

namespace {

std::variant<LogBytes, ArchiveToRead> BytesOfFile(platform::ReadOnlyFile& file,
                                                  std::stop_token stop, bool pass) {
  ReadAtFunction own = [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
  const bool regular = file.IsRegularFile();
  const Compression compression = regular ? CompressionOfFile(own) : Compression::kNone;
  if (compression == Compression::kNone)
    return LogBytes{std::move(own), file.Size(), regular, true, nullptr};

  const platform::FileStatus status = file.Status();
  std::shared_ptr<const ArchiveIndex> index = RememberedArchive(status);
  if (!index && !pass) return ArchiveToRead{compression, status};
  if (!index) {
    ReadAtFunction stoppable = [&file, stop](std::uint64_t offset, void* buffer,
                                             std::size_t size) -> std::size_t {
      if (stop.stop_requested()) return 0;
      return file.ReadAt(offset, buffer, size);
    };
    // The search reads the text in order, from member starts: the fastest
    // decoder, no checkpoints inside members.
    ArchiveScanOptions fast;
    fast.resumable = false;
    ArchiveScan scan(stoppable, compression, nullptr, 0, status.size, fast);
    index = scan.Finish();
    if (!stop.stop_requested()) RememberArchive(status, index);
  }
  const bool spread = index->output() / index->checkpoints().size() <= kSpreadBytes;
  return LogBytes{ArchiveTextReads(std::move(own), index), index->output(), true, spread, index};
}

}  // namespace

std::variant<LogBytes, ArchiveToRead> BytesOrArchiveOf(const LogFiles& files,
                                                       std::stop_token stop) {
  if (files.count() == 1) return BytesOfFile(files.file(0), stop, false);
  return BytesOf(files, stop);
}

LogBytes BytesOf(const LogFiles& files, std::stop_token stop) {
  if (files.count() == 1) return std::get<LogBytes>(BytesOfFile(files.file(0), stop));
  // The files' texts one after the other, up to the end of one that ends
  // short (damaged), as the line index counts them.
  LogBytes joined{{}, 0, true, true, nullptr};
  std::vector<Stretch> texts;
  for (std::size_t i = 0; i < files.count(); ++i) {
    const bool last = i + 1 == files.count();
    LogBytes own = std::get<LogBytes>(BytesOfFile(files.file(i), stop));
    if (!own.archive && !last) own.size = std::min(own.size, files.Layout()[i].status.size);
    joined.size += own.size;
    joined.sized = joined.sized && own.sized;
    joined.spread = joined.spread && own.spread;
    if (own.archive) joined.archive = own.archive;
    const bool whole = own.archive ? own.archive->end() == ArchiveEnd::kWhole
                                   : last || own.size == files.Layout()[i].status.size;
    texts.push_back({last || !whole ? UINT64_MAX : own.size, std::move(own.read)});
    if (!whole) break;
  }
  joined.read = JoinedReads(std::move(texts));
  return joined;
}

}  // namespace marvetta
