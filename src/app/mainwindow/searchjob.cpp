#include "app/mainwindow/searchjob.h"

#include <chrono>
#include <exception>
#include <memory>

#include "core/search/search.h"
#include "core/work/progress.h"

SearchJob::SearchJob(marvetta::platform::ReadOnlyFile file, Request request, QObject* parent)
    : QObject(parent), file_(std::move(file)), request_(std::move(request)) {}

SearchJob::~SearchJob() {
  // The thread ends within one read; what it posts meanwhile goes with this
  // object.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void SearchJob::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void SearchJob::Stop() { thread_.request_stop(); }

void SearchJob::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void SearchJob::Run(std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  marvetta::SearchControl control;
  control.stop = std::move(stop);
  control.progress = [this](std::uint64_t done, std::uint64_t total) {
    const int percent = marvetta::Percent(done, total);
    Post([this, percent] { onProgress(percent); });
  };
  control.deliver = [this](marvetta::ResultStore&& lines) {
    auto piece = std::make_shared<marvetta::ResultStore>(std::move(lines));
    Post([this, piece] { onLines(std::move(*piece)); });
  };
  control.restart = [this] { Post([this] { onRestart(); }); };

  End end;
  try {
    const marvetta::SearchOutcome outcome =
        request_.pattern
            ? marvetta::SearchLinesMatching(file_, *request_.pattern, request_.encoding, control)
            : marvetta::SearchLines(file_, request_.text, request_.case_sensitive,
                                    request_.encoding, control);
    end.found = outcome.found;
    end.read_failed = outcome.read_failed;
    end.stopped = outcome.stopped;
    end.limit_hits = outcome.limit_hits;
  } catch (const std::exception& e) {
    end.error = QString::fromStdString(e.what());
  }
  end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Post([this, end] { onFinished(end); });
}
