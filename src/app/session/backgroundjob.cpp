/*
 * Runs work on a std::jthread and carries what it hands back as queued calls to this object, run
 * on the thread the object lives in.
 */
#include "app/session/backgroundjob.h"

#include <QCoreApplication>
#include <QEvent>

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() = default;  // the thread stops and is waited for

void BackgroundJob::Stop() { thread_.request_stop(); }

void BackgroundJob::Finish() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // The join comes first, so everything the work posted is already queued and runs here.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void BackgroundJob::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

marvetta::ProgressReport BackgroundJob::PostPercent() {
  return [this](std::uint64_t done, std::uint64_t total) {
    const int percent = marvetta::Percent(done, total);
    Post([this, percent] {
      if (onProgress) onProgress(percent);
    });
  };
}
