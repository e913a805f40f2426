/*
 * Presents one or several open files as a single log. The constructor for a set records each
 * file's status and start, and joins their reads; a lone file leaves layout_ empty, which Size and
 * Status take as the sign to answer with that file's own values.
 */
#include "core/source/logfiles.h"

#include <stdexcept>

#include <xxhash.h>

#include "core/source/joinedreads.h"

namespace marvetta {
namespace {

ReadAtFunction FileReads(platform::ReadOnlyFile& file) {
  return [&file](std::uint64_t offset, void* buffer, std::size_t size) {
    return file.ReadAt(offset, buffer, size);
  };
}

}  // namespace

LogFiles::LogFiles(std::vector<platform::ReadOnlyFile> files) {
  if (files.empty()) throw std::logic_error("a log has at least one file");
  // Each file gets its own heap object because files_ and the read functions keep its address,
  // which must hold while owned_ grows or this object is moved.
  for (platform::ReadOnlyFile& file : files) {
    owned_.push_back(std::make_unique<platform::ReadOnlyFile>(std::move(file)));
    files_.push_back(owned_.back().get());
  }
  if (files_.size() == 1) {
    reads_ = FileReads(*files_.front());
    return;
  }
  std::vector<Stretch> stretches;
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const platform::FileStatus status = files_[i]->Status();
    layout_.push_back({status, start});
    start += status.size;
    const bool last = i + 1 == files_.size();
    // Earlier files are held to their size at opening, so later starts stay true; the last has no
    // bound, so bytes appended to it are read.
    stretches.push_back({last ? UINT64_MAX : status.size, FileReads(*files_[i])});
  }
  reads_ = JoinedReads(std::move(stretches));
}

LogFiles::LogFiles(platform::ReadOnlyFile& file) : files_{&file}, reads_(FileReads(file)) {}

std::size_t LogFiles::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  return reads_(offset, buffer, size);
}

std::uint64_t LogFiles::Size() const {
  if (layout_.empty()) return files_.front()->Size();
  // With opening sizes 100, 50 and 30 the last start is 150; once the last file grows to 40, this
  // gives 190.
  return layout_.back().start + files_.back()->Size();
}

platform::FileStatus LogFiles::Status() const {
  const platform::FileStatus last = files_.back()->Status();
  if (layout_.empty()) return last;
  // The set's own id: of every file's id, and every earlier file's size as
  // opened and now.
  std::vector<std::uint64_t> facts;
  // An earlier file contributes four values, the last only two: its size is left out so that
  // growth alone keeps the id.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const platform::FileStatus now = i + 1 == files_.size() ? last : files_[i]->Status();
    facts.insert(facts.end(), {now.id.device, now.id.file});
    if (i + 1 < files_.size()) facts.insert(facts.end(), {now.size, layout_[i].status.size});
  }
  const std::uint64_t id = XXH3_64bits(facts.data(), facts.size() * sizeof facts.front());
  return {{last.id.device, id}, layout_.back().start + last.size, last.modified};
}

bool LogFiles::IsRegularFile() const {
  for (platform::ReadOnlyFile* file : files_)
    if (!file->IsRegularFile()) return false;
  return true;
}

void LogFiles::AdviseSequential() const {
  for (platform::ReadOnlyFile* file : files_) file->AdviseSequential();
}

}  // namespace marvetta
