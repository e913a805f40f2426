// BackgroundJob: work run on a thread of its own beside the window, the
// common part of loading, searching, copying and saving. What the work
// hands back (Post) runs on the window's thread in the order it was posted.
//
// Stop() asks the work to end early and returns at once. The destructor
// stops the work and waits for its thread; what it posted and was not yet
// run is dropped with the object, so nothing of a job arrives after it.
// The work therefore owns what it reads (it may outlive the members of a
// class built on this one) and reaches them only through Post.
#pragma once

#include <QObject>
#include <functional>
#include <stop_token>
#include <thread>
#include <utility>

#include "core/work/progress.h"

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Told the whole percentage done, on the window's thread.
  std::function<void(int percent)> onProgress;

  void Stop();
  // Stops the work, waits for its thread and runs at once what it posted,
  // its end included.
  void Finish();

 protected:
  explicit BackgroundJob(QObject* parent);
  ~BackgroundJob() override;

  // Runs `work`, a callable taking a std::stop_token, on the job's thread.
  template <typename Work>
  void Start(Work work) {
    thread_ = std::jthread(std::move(work));
  }
  // Runs `call` on the window's thread, after what was posted before it.
  void Post(std::function<void()> call);
  // A ProgressMeter report that hands the percentage to onProgress.
  marvetta::ProgressReport PostPercent();

 private:
  std::jthread thread_;
};
