/*
 * Runs one search on a background thread and posts what it has to tell to the window's thread.
 * Start moves the files and the request out of the job, so a job searches once. Run gives the core
 * search hooks that post lines, restarts and progress, and posts the end after the search has
 * returned or thrown. For a log of one file, `place_in` points at that file but shares ownership
 * of the whole set, which keeps it open for lines kept as places.
 */
#include "app/session/searchjob.h"

#include <chrono>
#include <exception>
#include <memory>

#include "core/search/search.h"
#include "core/work/progress.h"

SearchJob::SearchJob(marvetta::LogFiles files, Request request, QObject* parent)
    : BackgroundJob(parent), files_(std::move(files)), request_(std::move(request)) {}

void SearchJob::Start() {
  // Shared with the lines found, which may be kept as their places in it.
  auto files = std::make_shared<marvetta::LogFiles>(std::move(files_));
  BackgroundJob::Start([this, files = std::move(files), request = std::move(request_)](
                           std::stop_token stop) { Run(files, request, std::move(stop)); });
}

void SearchJob::Run(const std::shared_ptr<marvetta::LogFiles>& files, const Request& request,
                    std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  marvetta::SearchControl control;
  control.stop = std::move(stop);
  // A place is in one file: the lines of a set are kept as their text.
  if (files->count() == 1)
    control.place_in = std::shared_ptr<marvetta::platform::ReadOnlyFile>(files, &files->file(0));
  control.progress = PostPercent();
  control.deliver = [this](marvetta::ResultStore&& lines) {
    // Held by a shared pointer, the lines are not copied when the posted callback is.
    auto piece = std::make_shared<marvetta::ResultStore>(std::move(lines));
    Post([this, piece] { onLines(std::move(*piece)); });
  };
  control.restart = [this] { Post([this] { onRestart(); }); };

  End end;
  try {
    const marvetta::SearchOutcome outcome =
        request.pattern
            ? marvetta::SearchLinesMatching(*files, *request.pattern, request.encoding, control)
            : marvetta::SearchLines(*files, request.text, request.case_sensitive, request.encoding,
                                    control);
    end.found = outcome.found;
    end.read_failed = outcome.read_failed;
    end.stopped = outcome.stopped;
    end.limit_hits = outcome.limit_hits;
    end.long_lines = outcome.long_lines;
  } catch (const std::exception& e) {
    // The counts in `end` are still zero here, as they are set only once the search has returned.
    end.error = QString::fromStdString(e.what());
  }
  end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Post([this, end] { onFinished(end); });
}
