// LogFollower: keeps the main window's view of its log current while the
// log is written, and carries the View menu's "Follow End of File".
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
//   - growth: RowCache keeps its rows but the last one, which may have been
//     unfinished; "Lines: " and the list's row count grow, the selection and
//     the scroll position stay; with "Follow End of File" on and the view at
//     its end, the new last row scrolls into view;
//   - replaced, truncated or rewritten: RowCache is filled again from the
//     file's start and the view stays near the same row number;
//   - gone: the rows on screen stay, panel 0 says "File is gone", and the
//     view resumes when a file is back at the path.
// While the list shows search results they stay as found; the index, the
// cache and panel 1 follow the file underneath.
//
// While "Follow End of File" is on, the label "Following" shows at the
// right of the file row, and the file's rows open at their end: when the
// file is loaded, when following is switched on and when the list comes
// back from the search results.
//
// Lives on the user-interface thread, owned by the window.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "core/browse/logchange.h"

class QFileSystemWatcher;
class QTimer;
class RefreshJob;
class TAppForm;

class LogFollower : public QObject {
  Q_OBJECT

 public:
  // Panel 0 while the file is gone.
  static inline const QString kGoneText = QStringLiteral("File is gone");
  // The looks without a notification, and the least time between two looks.
  static constexpr int kPollMs = 1000;
  static constexpr int kBurstGapMs = 50;

  // Adds "Follow End of File" (F) to form->View1, checked as the settings
  // say.
  explicit LogFollower(TAppForm* form);

  // Follows form->LogFileName, just loaded (with "Follow End of File" on,
  // its last rows come into view); Stop ends that (a new load).
  void Start();
  void Stop();
  // With "Follow End of File" on and the file's rows shown, scrolls to
  // their end, from where the newest rows are kept in view.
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

 private:
  void FollowEndOfFile1Click();
  void Watch();
  void AbandonLook();
  // The window after a look that found `change`; `index` is the file's now.
  void Show(marvetta::LogChange change, const marvetta::LineIndex& index);

  TAppForm* form_;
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
