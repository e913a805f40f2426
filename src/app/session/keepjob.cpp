/*
 * Runs KeepText on the job's thread and posts the count of lost lines and whether it was stopped.
 */
#include "app/session/keepjob.h"

KeepJob::KeepJob(marvetta::ResultStore& lines, QObject* parent)
    : BackgroundJob(parent), lines_(lines) {}

void KeepJob::Start() {
  BackgroundJob::Start([this, &lines = lines_](std::stop_token stop) {
    End end;
    end.lost = lines.KeepText(stop);
    end.stopped = stop.stop_requested();
    Post([this, end] { onFinished(end); });
  });
}
