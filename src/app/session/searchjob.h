// SearchJob: one search of a log file, run on a thread of its own beside the
// window (BackgroundJob), through the same core search as everything else
// (SearchLines).
//
// What the search finds reaches the window on the window's thread, in the
// order it happened: the lines found in file order, piece by piece
// (onLines), "start again" when the search changed its way and the lines so
// far are void (onRestart), the percentage searched (onProgress), and the
// end (onFinished), always last. The callbacks are set before Start().
// Lines may come kept as their places in the file searched (a log of one
// plain file), which they keep open (ResultStore::KeepText).
//
// Stop() asks the search to end early and returns at once; the search then
// ends within one read and reports its end as usual.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/session/backgroundjob.h"
#include "core/search/regex.h"
#include "core/search/resultstore.h"
#include "core/source/logfiles.h"
#include "core/text/encoding.h"

class SearchJob : public BackgroundJob {
 public:
  struct Request {
    std::optional<marvetta::Regex> pattern;  // when set, lines it matches; else holding `text`
    std::u16string text;
    bool case_sensitive = false;
    marvetta::Encoding encoding = marvetta::Encoding::Default;
  };

  struct End {
    std::uint64_t found = 0;
    bool read_failed = false;
    bool stopped = false;
    std::uint64_t limit_hits = 0;  // lines a pattern gave up on
    std::uint64_t long_lines = 0;  // SearchOutcome::long_lines
    double seconds = 0;            // from Start() to the end
    QString error;                 // set when the search failed; the rest is then empty
  };

  // Searches the log's open `files`, which the job owns from now on.
  SearchJob(marvetta::LogFiles files, Request request, QObject* parent);

  std::function<void(marvetta::ResultStore&& lines)> onLines;
  std::function<void()> onRestart;
  std::function<void(const End& end)> onFinished;

  void Start();

 private:
  void Run(const std::shared_ptr<marvetta::LogFiles>& files, const Request& request,
           std::stop_token stop);

  // Until Start() hands them to the work.
  marvetta::LogFiles files_;
  Request request_;
};
