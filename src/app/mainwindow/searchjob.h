// SearchJob: one search of a log file, run on a thread of its own beside the
// window, through the same core search as everything else (SearchLines).
//
// What the search finds reaches the window on the window's thread, in the
// order it happened: the lines found in file order, piece by piece
// (onLines), "start again" when the search changed its way and the lines so
// far are void (onRestart), the percentage searched (onProgress), and the
// end (onFinished), always last. The callbacks are set before Start().
//
// Stop() asks the search to end early and returns at once; the search then
// ends within one read and reports its end as usual. The destructor stops
// and waits for the thread, and what the thread had not yet handed over is
// dropped with the object, so a job never outlives its owner and nothing of
// it arrives afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <thread>

#include "core/search/regex.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"
#include "platform/platform.h"

class SearchJob : public QObject {
  Q_OBJECT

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
    double seconds = 0;            // from Start() to the end
    QString error;                 // set when the search failed; the rest is then empty
  };

  // Searches the open `file`, which the job owns from now on.
  SearchJob(marvetta::platform::ReadOnlyFile file, Request request, QObject* parent);
  ~SearchJob() override;

  std::function<void(marvetta::ResultStore&& lines)> onLines;
  std::function<void()> onRestart;
  std::function<void(int percent)> onProgress;
  std::function<void(const End& end)> onFinished;

  void Start();
  void Stop();

 private:
  // Runs `call` on the window's thread, after what was posted before it.
  void Post(std::function<void()> call);
  void Run(std::stop_token stop);

  marvetta::platform::ReadOnlyFile file_;
  Request request_;
  std::jthread thread_;
};
