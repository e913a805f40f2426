// LiveSearchJob: one step of a search that follows its log, run on a
// thread beside the window (BackgroundJob): the lines appended since the
// last step that the search finds (core/search/appendedsearch.h), read
// from the last line end it had seen to the log's last line end now. Its
// end comes back on the window's thread with the lines and where the next
// step starts.
//
// The first step after a search may not know where its line starts in the
// file yet; it is then read from the index the search began with.
//
// A rotated set grows in its last file only, so only that file is read:
// its lines keep their numbers across the set, its offsets are its own.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session/backgroundjob.h"
#include "core/browse/lineindex.h"
#include "core/search/findnext.h"
#include "core/search/regex.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"

class LiveSearchJob : public BackgroundJob {
 public:
  struct Request {
    // The log's files, the oldest first; the last one is searched.
    std::vector<std::string> paths;
    std::u16string text;
    bool case_sensitive = false;
    std::shared_ptr<const marvetta::Regex> pattern;  // when set, the text is not used
    marvetta::Encoding encoding = marvetta::Encoding::Default;
    marvetta::LinePlace from;
    // When set, from.offset is not known: it is that of line from.line in
    // this index's log, less text_start, where the last file's text begins
    // in it (0 for a log of one file).
    std::optional<marvetta::LineIndex> offset_from;
    std::uint64_t text_start = 0;
  };
  struct End {
    marvetta::ResultStore lines;
    marvetta::LinePlace next;
    std::uint64_t limit_hits = 0;
    bool read_failed = false;
    QString error;  // not empty: the step failed, and found nothing
    // The line the steps would start at begins before the last file of a
    // set (the file before it ended without a line break): they cannot.
    bool unfollowable = false;
  };

  LiveSearchJob(Request request, QObject* parent);

  std::function<void(End& end)> onFinished;

  void Start();

 private:
  Request request_;  // until Start() hands it to the work
};
