// LogFollower: keeps a session's view of its log current while the log is
// written, and follows its end while "Follow End of File" is on.
//
// It watches the open file with the platform's change notification
// (QFileSystemWatcher on the file and on its folder, so a file renamed or
// created at the path is seen too) and, for file systems that send none
// (network mounts), looks at the file once a second; a look at a file that
// did not change is an open, a status call and two small reads (its
// fingerprint, core/browse/logchange.h). Notifications that come in bursts
// (a busy writer) are taken together, at most one look per kBurstGapMs.
//
// Each look runs beside the window (RefreshJob), one at a time, on a copy
// of the window's LogIndex (core/browse/logchange.h), so that a log
// rewritten or replaced by a large one is counted again without holding the
// window. At its end the window takes the index and shows the change:
//   - growth: the row cache keeps its rows but the last one, which may have been
//     unfinished; "Lines: " and the list's row count grow, the selection and
//     the scroll position stay; with "Follow End of File" on and the view at
//     its end, the new last row scrolls into view;
//   - replaced, truncated or rewritten: the cache is filled again from the
//     file's start and the view stays near the same row number;
//   - gone: the rows on screen stay, panel 0 says "File is gone", and the
//     view resumes when a file is back at the path.
// While the list shows search results they stay as found; the index, the
// cache and panel 1 follow the file underneath.
//
// While following is on, the file's rows open at their end: when the file
// is loaded, when following is switched on and when the list comes back
// from the search results.
//
// Lives on the user-interface thread, owned by its LogSession.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "core/browse/logchange.h"

class LogRows;
class LogView;
class QFileSystemWatcher;
class QTimer;
class RefreshJob;
class SessionStatus;
class ViewNavigation;

class LogFollower : public QObject {
  Q_OBJECT

 public:
  // Panel 0 while the file is gone.
  static inline const QString kGoneText = QStringLiteral("File is gone");
  // The looks without a notification, and the least time between two looks.
  static constexpr int kPollMs = 1000;
  static constexpr int kBurstGapMs = 50;

  LogFollower(LogRows& rows, const ViewNavigation& view, LogView* list, SessionStatus& status,
              QObject* parent);

  // Follows the log of `rows`, just loaded (while following, its last rows
  // come into view); Stop ends that (a new load).
  void Start();
  void Stop();
  // "Follow End of File": the newest rows kept in view. Switched on, the
  // file's rows scroll to their end.
  bool following() const { return following_; }
  void setFollowing(bool on);
  // While following and the file's rows are shown, scrolls to their end,
  // from where the newest rows are kept in view.
  void ShowEndIfFollowing();

  // Looks at the file now, beside the window, and brings the window up to
  // date when the look ends; during a look, another follows it.
  void Check();
  // A look soon: after a notification.
  void CheckSoon();
  // A look soon that counts the file again from its start: a read found
  // the file changed under its index, which a look cannot always tell (a
  // rewrite in place at the same size).
  void RecountSoon();

  // Without notifications, only the poll looks (a file system that sends
  // none). On by default.
  void setNotifications(bool on);

  // How a log was found changed other than by growth.
  enum class Rewrite { kRotated, kTruncated, kRewritten };

 signals:
  // A look found the log grown, rewritten or replaced.
  void logChanged();
  // The same, told apart; the session has taken the index when they come.
  void grew();
  void rewritten(LogFollower::Rewrite how);

 private:
  void Watch();
  void AbandonLook();
  // The session after a look that found `change`; `index` is the file's now.
  void Show(marvetta::LogChange change, const marvetta::LineIndex& index);

  LogRows& rows_;
  const ViewNavigation& view_;
  LogView* list_;
  SessionStatus& status_;
  bool following_ = false;
  QFileSystemWatcher* watcher_;
  QTimer* poll_;
  QTimer* soon_;
  QElapsedTimer since_check_;
  QString path_;  // the file followed; empty when none
  bool notifications_ = true;
  bool gone_ = false;
  RefreshJob* looking_ = nullptr;  // the look under way
  bool look_again_ = false;        // a look was asked for during it
  bool recount_ = false;           // the next look counts again
};
