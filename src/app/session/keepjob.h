// KeepJob: right after a search, the text of the lines it kept as their
// places in the file is read back and kept (ResultStore::KeepText), on a
// thread beside the window (BackgroundJob), so that the results show what
// was found however the file changes later. The rows read meanwhile come
// from the file, checked.
#pragma once

#include <cstdint>
#include <functional>

#include "app/session/backgroundjob.h"
#include "core/search/resultstore.h"

class KeepJob : public BackgroundJob {
 public:
  struct End {
    std::uint64_t lost = 0;  // lines whose bytes had changed in the file: they show empty
    bool stopped = false;
  };

  // `lines` is only read and kept while the job runs: nothing else may
  // append to it, clear it or move it.
  KeepJob(marvetta::ResultStore& lines, QObject* parent);

  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  marvetta::ResultStore& lines_;
};
