// RefreshJob: one look at a followed log (RefreshLineIndex) on a thread
// beside the window (BackgroundJob), so that a log rewritten or replaced by
// a large one is counted again without holding the window. The look works
// on a copy of the window's index and hands it back at its end, with what
// changed, on the window's thread. A look asked to count again
// (RecountLineIndex) counts the file from its start whatever it finds: the
// window read it and found its index outdated.
//
// Stop() ends the look early; a stopped look hands back nothing to use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/session/backgroundjob.h"
#include "core/browse/lineindex.h"
#include "core/browse/logchange.h"

class RefreshJob : public BackgroundJob {
 public:
  struct End {
    marvetta::LogChange change = marvetta::LogChange::kNone;
    marvetta::LineIndex index;  // the file as it is now (kGrown, kRewritten)
    bool failed = false;        // no memory for the index now
    bool stopped = false;       // ended early: `index` covers part of the file
  };

  // Looks at the log's files at `paths`, whose index so far is `index`;
  // with `recount`, counts it again.
  RefreshJob(std::vector<std::string> paths, marvetta::LineIndex index, bool recount,
             QObject* parent);

  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  std::vector<std::string> paths_;
  marvetta::LineIndex index_;  // until Start() hands it to the work
  bool recount_;
};
