// LoadJob: the counting pass over a large log file, run on a thread of its
// own beside the window (BackgroundJob). A first small step counts the
// first screen of rows, which the window is handed at once; the rest is
// counted in one pass on every core (ExtendLineIndex), two logs at a time
// however many are being opened (the others wait their turn), and the window is
// handed the index so far a few times a second as its chunks join, so its
// rows and scroll bar grow as the count goes on. Callbacks run on the window's
// thread, in order, and are set before Start(): onCounted with the index so
// far, onProgress with the percentage counted, onFinished last.
//
// Stop() ends the pass early and returns at once: the index then covers
// the bytes counted so far.
#pragma once

#include <functional>

#include "app/session/backgroundjob.h"
#include "core/browse/lineindex.h"
#include "core/source/logfiles.h"
#include "platform/platform.h"

class LoadJob : public BackgroundJob {
 public:
  struct End {
    marvetta::LineIndex index;  // all that was counted
    bool stopped = false;       // the pass ended before the file's end
  };

  // Counts the log's open `files`, which the job owns from now on, with
  // `options` (how lines end). Throws platform::SystemError when a file
  // cannot be looked at.
  LoadJob(marvetta::LogFiles files, const marvetta::IndexOptions& options, QObject* parent);

  std::function<void(const marvetta::LineIndex& so_far)> onCounted;
  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  void Run(const marvetta::LogFiles& files, const marvetta::IndexOptions& options,
           const marvetta::platform::FileStatus& status, std::stop_token stop);

  // Until Start() hands them to the work.
  marvetta::LogFiles files_;
  marvetta::IndexOptions options_;
  marvetta::platform::FileStatus status_;  // of the files when the job was made
};
