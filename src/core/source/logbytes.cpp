#include "core/source/logbytes.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "core/source/archivereads.h"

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

std::shared_ptr<const ArchiveIndex> Recall(const platform::FileStatus& status) {
  std::lock_guard lock(remembered_mutex);
  for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
    if (it->status.id == status.id && it->status.size == status.size &&
        it->status.modified == status.modified)
      if (auto index = it->index.lock()) return index;
  return nullptr;
}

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

void RememberArchive(const platform::FileStatus& status,
                     const std::shared_ptr<const ArchiveIndex>& index) {
  std::lock_guard lock(remembered_mutex);
  std::erase_if(remembered, [&](const Remembered& r) {
    return r.index.expired() || r.status.id == status.id;
  });
  remembered.push_back({status, index});
  if (remembered.size() > kRemembered) remembered.erase(remembered.begin());
}

LogBytes BytesOf(platform::ReadOnlyFile& file, std::stop_token stop) {
  ReadAtFunction own = [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
  const bool regular = file.IsRegularFile();
  const Compression compression = regular ? CompressionOfFile(own) : Compression::kNone;
  if (compression == Compression::kNone) return {std::move(own), file.Size(), regular, true, nullptr};

  const platform::FileStatus status = file.Status();
  std::shared_ptr<const ArchiveIndex> index = Recall(status);
  if (!index) {
    ReadAtFunction stoppable = [&file, stop](std::uint64_t offset, void* buffer,
                                             std::size_t size) -> std::size_t {
      if (stop.stop_requested()) return 0;
      return file.ReadAt(offset, buffer, size);
    };
    ArchiveScan scan(stoppable, compression, nullptr, 0, status.size);
    index = scan.Finish();
    if (!stop.stop_requested()) RememberArchive(status, index);
  }
  const bool spread = index->output() / index->checkpoints().size() <= kSpreadBytes;
  return {ArchiveTextReads(std::move(own), index), index->output(), true, spread, index};
}

}  // namespace marvetta
