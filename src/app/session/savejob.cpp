/*
 * Creates and writes the results file on the job's thread, then posts it uncommitted to
 * `onFinished`.
 */
#include "app/session/savejob.h"

#include <exception>

SaveJob::SaveJob(const marvetta::ResultStore& lines, std::string path, QObject* parent)
    : BackgroundJob(parent), lines_(lines), path_(std::move(path)) {}

void SaveJob::Start() {
  BackgroundJob::Start([this, &lines = lines_, path = path_](std::stop_token stop) {
    End end;
    try {
      end.file = std::make_shared<marvetta::ResultsFile>(path);
      end.stopped = !end.file->Write(lines, stop, PostPercent());
    } catch (const std::exception& e) {
      // Dropped before the end is posted, so that the window gets no half-written file to commit.
      end.file.reset();
      end.error = QString::fromStdString(e.what());
    }
    Post([this, end = std::move(end)] { onFinished(end); });
  });
}
