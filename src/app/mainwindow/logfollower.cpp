/*
 * Turns hints that a log file may have changed into updates of the window. The poll timer calls
 * Check directly, while watcher notifications and recount requests pass through CheckSoon, which
 * gathers them behind one single-shot timer. Check starts a RefreshJob on the window's index, and
 * the job's end hands the result to Show, which replaces the index, adjusts the row cache and
 * resizes the list, in that order. An empty path_ is the stopped state, and looking_ names the one
 * job whose result still counts.
 */
#include "app/mainwindow/logfollower.h"

#include <QAction>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/common/messagebox.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/refreshjob.h"
#include "app/services/check.h"
#include "app/services/settingsstore.h"

namespace {

const QString kFollowKey = QStringLiteral("FollowEndOfFile");

}  // namespace

LogFollower::LogFollower(TAppForm* form)
    : QObject(form),
      form_(form),
      watcher_(new QFileSystemWatcher(this)),
      poll_(new QTimer(this)),
      soon_(new QTimer(this)) {
  poll_->setInterval(kPollMs);
  soon_->setSingleShot(true);
  connect(poll_, &QTimer::timeout, this, [this] { Check(); });
  connect(soon_, &QTimer::timeout, this, [this] { Check(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { CheckSoon(); });
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { CheckSoon(); });
  since_check_.start();

  QAction* item = form->View1->addAction(QStringLiteral("Follow End of File"));
  item->setObjectName(QStringLiteral("FollowEndOfFile1"));
  item->setCheckable(true);
  item->setShortcut(QKeySequence(Qt::Key_F));
  bool on = false;
  try {
    on = TSettingsStore().ReadInteger(kSettingsSection, kFollowKey, 0) == 1;
  } catch (const std::exception&) {
    // A setting that is not a text leaves following off.
  }
  item->setChecked(on);
  form->FollowEndOfFile1 = item;
  form->FollowingLabel->setVisible(on);
  // The label was set by hand above because setChecked ran before this connection. The setting is
  // written on triggered, which fires when the user activates the item and not when code calls
  // setChecked.
  connect(item, &QAction::toggled, form->FollowingLabel, &QWidget::setVisible);
  connect(item, &QAction::triggered, this, Guarded([this] { FollowEndOfFile1Click(); }));
}

void LogFollower::Start() {
  // A look at the former file is dropped before the path changes, or its index could be shown as
  // the new file's.
  AbandonLook();
  path_ = form_->LogFileName;
  gone_ = false;
  Watch();
  poll_->start();
  ShowEndIfFollowing();
}

void LogFollower::ShowEndIfFollowing() {
  if (form_->FollowEndOfFile1->isChecked() && !form_->ShowingResults)
    form_->ListView1->scrollToRow(form_->ListView1->rowCount() - 1);
}

void LogFollower::Stop() {
  path_.clear();
  AbandonLook();
  poll_->stop();
  soon_->stop();
  // Qt warns when removePaths gets an empty list, hence the tests.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
}

void LogFollower::AbandonLook() {
  if (looking_) looking_->Stop();  // it ends soon, unseen, and deletes itself
  // Clearing the pointer is what makes the job's end handler see that its result is no longer
  // wanted.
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
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (!notifications_ || path_.isEmpty()) return;
  watcher_->addPath(QFileInfo(path_).absolutePath());
  if (QFileInfo::exists(path_)) watcher_->addPath(path_);
}

void LogFollower::CheckSoon() {
  // A pending look already covers this notification, so a burst does not push the timer further
  // back.
  if (path_.isEmpty() || soon_->isActive()) return;
  // With a gap of 50 ms, a notification 20 ms after the last look began waits 30 ms; one after 200
  // ms gets 0 and runs at the next turn of the event loop.
  soon_->start(static_cast<int>(std::max<qint64>(0, kBurstGapMs - since_check_.elapsed())));
}

void LogFollower::RecountSoon() {
  if (path_.isEmpty()) return;
  // The request stays set until Check starts a job and takes it, so it survives a look that is
  // still under way.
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
      new RefreshJob(path_.toStdString(), form_->LogIndex, std::exchange(recount_, false), this);
  looking_ = job;
  // Set before Start, so the end of the job cannot come without a handler.
  job->onFinished = [this, job](const RefreshJob::End& end) {
    // Deletion is deferred because the job is still running this callback.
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
  LogView* list = form_->ListView1;
  const bool files_rows = !form_->ShowingResults;
  // Read before the row count changes: once rows are added, a view that stood at the old end no
  // longer counts as being at the end.
  const bool follow = form_->FollowEndOfFile1->isChecked() && files_rows && list->isAtEnd();
  const qint64 before = form_->LogIndex.line_count();
  if (change == marvetta::LogChange::kGone) {
    if (files_rows) form_->StatusPanel[0]->setText(kGoneText);
    gone_ = true;
    return;
  }
  if (gone_) {
    gone_ = false;
    // The panel is cleared only if it still holds this text, so that a message set by others
    // meanwhile stays.
    if (form_->StatusPanel[0]->text() == kGoneText) form_->StatusPanel[0]->clear();
    Watch();
  }
  // This comes after the block above, so a file that comes back unchanged still ends the gone
  // state.
  if (change == marvetta::LogChange::kNone) return;

  form_->LogIndex = index;
  const qint64 count = form_->LogIndex.line_count();
  const auto cached = static_cast<std::size_t>(std::min(count, TAppForm::kFirstFillRows));
  if (change == marvetta::LogChange::kGrown) {
    // With 10 rows before, row 9 is forgotten and read again, since more text may have been added
    // to it. The old count is needed here, which is why it was saved before the index was
    // replaced.
    form_->RowCache.Forget(before - 1);
    form_->RowCache.Grow(cached);
  } else {
    form_->RowCache.Reset(cached);
    try {
      form_->RowCache.Fill(form_->OkuBFS(path_, 0, TAppForm::kFirstFillRows - 1));
    } catch (const std::exception&) {
      // Rows that cannot be read now are read as the list asks for them.
    }
    // The path may now name another file, which the old watch does not cover.
    Watch();
  }
  form_->ShowLineCount(count);
  if (files_rows) {
    list->changeRowCount(TAppForm::ShownRows(count));
    if (follow) list->scrollToRow(list->rowCount() - 1);
  }
}

void LogFollower::FollowEndOfFile1Click() {
  // A checkable action has already flipped its mark when this runs.
  const bool on = form_->FollowEndOfFile1->isChecked();
  ShowEndIfFollowing();
  TSettingsStore().WriteInteger(kSettingsSection, kFollowKey, on ? 1 : 0);
}
