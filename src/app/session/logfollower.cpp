/*
 * Turns timer ticks and file notifications into looks at the log, and applies what each look finds
 * to the rows, the list and the status panels. Notifications go through CheckSoon and the
 * single-shot timer to Check, while the poll timer calls Check directly. Check starts a
 * RefreshJob, whose end reaches Show unless the look was abandoned, stopped or failed. An empty
 * path_ means nothing is followed and turns every request for a look away.
 */
#include "app/session/logfollower.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/list/logview.h"
#include "app/session/logrows.h"
#include "app/session/refreshjob.h"
#include "app/session/sessionstatus.h"
#include "app/session/viewnavigation.h"

LogFollower::LogFollower(LogRows& rows, const ViewNavigation& view, LogView* list,
                         SessionStatus& status, QObject* parent)
    : QObject(parent),
      rows_(rows),
      view_(view),
      list_(list),
      status_(status),
      watcher_(new QFileSystemWatcher(this)),
      poll_(new QTimer(this)),
      soon_(new QTimer(this)) {
  poll_->setInterval(kPollMs);
  soon_->setSingleShot(true);
  connect(poll_, &QTimer::timeout, this, [this] { Check(); });
  connect(soon_, &QTimer::timeout, this, [this] { Check(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { CheckSoon(); });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { CheckSoon(); });
  // CheckSoon reads the elapsed time, possibly before the first Check has restarted this clock.
  since_check_.start();
}

void LogFollower::Start() {
  AbandonLook();
  path_ = rows_.path;
  gone_ = false;
  // Needs path_ set above, since it watches whatever path_ names.
  Watch();
  poll_->start();
  ShowEndIfFollowing();
}

void LogFollower::setFollowing(bool on) {
  following_ = on;
  ShowEndIfFollowing();
}

void LogFollower::ShowEndIfFollowing() {
  if (following_ && !view_.showingResults()) list_->scrollToRow(list_->rowCount() - 1);
}
void LogFollower::Stop() {
  path_.clear();
  AbandonLook();
  poll_->stop();
  soon_->stop();
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
}

// Clearing looking_ is what disowns the job: its onFinished no longer matches and returns before
// touching the window.
void LogFollower::AbandonLook() {
  if (looking_) looking_->Stop();  // it ends soon, unseen, and deletes itself
  looking_ = nullptr;
  look_again_ = false;
  recount_ = false;
}

void LogFollower::setNotifications(bool on) {
  notifications_ = on;
  Watch();
}

// Watches the file at the path as it is now (a rotated file's watch stays
// with the old file) and its folder.
void LogFollower::Watch() {
  // Guarded because Qt warns when removePaths is given an empty list.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (!notifications_ || path_.isEmpty()) return;
  watcher_->addPath(QFileInfo(path_).absolutePath());
  // A missing file cannot be watched; the folder's watch reports when it is created.
  if (QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void LogFollower::CheckSoon() {
  if (path_.isEmpty() || soon_->isActive()) return;
  // A look 20 ms ago gives a wait of 30 ms, one 80 ms ago none. A timer already running is left
  // alone, so a steady writer cannot keep pushing the look back.
  soon_->start(static_cast<int>(std::max<qint64>(0, kBurstGapMs - since_check_.elapsed())));
}

void LogFollower::RecountSoon() {
  if (path_.isEmpty()) return;
  // Kept in a flag because CheckSoon may do nothing when a look is already due; the next job
  // started takes the flag and clears it.
  recount_ = true;
  CheckSoon();
}

void LogFollower::Check() {
  if (path_.isEmpty()) return;
  if (looking_) {
    look_again_ = true;  // once this look ends: what it read may be before the change
    return;
  }
  since_check_.restart();
  auto* job =
      new RefreshJob(rows_.files, rows_.index, std::exchange(recount_, false), this);
  looking_ = job;
  job->onFinished = [this, job](const RefreshJob::End& end) {
    job->deleteLater();
    if (job != looking_) return;  // abandoned: another file, or none
    looking_ = nullptr;
    if (!end.stopped && !end.failed) Show(end.change, end.index);
    // A failed look (no memory for the index now) is tried again at the next.
    if (std::exchange(look_again_, false)) CheckSoon();
  };
  job->Start();
}

void LogFollower::Show(marvetta::LogChange change, const marvetta::LineIndex& index) {
  const bool files_rows = !view_.showingResults();
  // Asked before the row count changes: once rows are added, a view that was at the end no longer
  // is.
  const bool follow = following_ && files_rows && list_->isAtEnd();
  if (change == marvetta::LogChange::kGone) {
    if (files_rows) status_.setText(0, kGoneText);
    gone_ = true;
    return;
  }
  // Done even when the change is kNone, since a file that came back unchanged must still clear the
  // panel and be watched again.
  if (gone_) {
    gone_ = false;
    if (status_.text(0) == kGoneText) status_.clear(0);
    Watch();
  }
  if (change == marvetta::LogChange::kNone) return;

  // What became of the log, told before its index goes.
  const Rewrite how = index.file_id() != rows_.index.file_id()        ? Rewrite::kRotated
                      : index.file_bytes() < rows_.index.file_bytes() ? Rewrite::kTruncated
                                                                      : Rewrite::kRewritten;
  rows_.TakeChange(change, index);
  // The watch may still be on the file that was replaced, so the path is watched afresh.
  if (change != marvetta::LogChange::kGrown) Watch();
  const qint64 count = rows_.index.line_count();
  status_.setText(1, LogRows::LineCountText(count));
  if (files_rows) {
    list_->changeRowCount(LogRows::ShownRows(count));
    if (follow) list_->scrollToRow(list_->rowCount() - 1);
  }
  // Signals come after the rows and list are updated, because receivers such as LogMarks read
  // rows_.index in their handlers.
  if (change == marvetta::LogChange::kGrown)
    emit grew();
  else
    emit rewritten(how);
  emit logChanged();
}
