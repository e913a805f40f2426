// OverviewFeed: what a session's overview strip (the list's OverviewStrip)
// shows of the whole log: where its ERROR and WARN lines are (a level scan
// beside the window once the log is counted, and of what is appended to
// it), where the current search's matches are, and where the marks are;
// and which lines the list shows. The strip fills in as the scan goes.
// A click on the strip goes to the line it stands for.
//
// Lives on the user-interface thread, owned by its LogSession.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

#include "core/look/levelmap.h"
#include "core/look/linebins.h"

class BackgroundJob;
class LogMarks;
class LogRows;
class LogView;
class ViewNavigation;

class OverviewFeed : public QObject {
  Q_OBJECT

 public:
  OverviewFeed(LogView* list, const LogRows& rows, const LogMarks& marks, ViewNavigation& view,
               QObject* parent);

  // The strip shown or not; the levels are scanned only while it is.
  void setOn(bool on);

  // The log was counted anew (opened, rewritten): its levels are scanned
  // from its start.
  void LogCounted();
  // It grew: the lines appended are scanned.
  void LogGrew();
  // No log.
  void Clear();
  // A search begins: its matches so far are none.
  void SearchStarted();
  // Lines of the log the search found.
  void Found(qint64 line) { matches_.Add(line); }
  // The results changed: drawn again.
  void Redraw();

 private:
  void Scan(qint64 first_line);
  void Feed();
  void ShowVisibleLines();

  LogView* list_;
  const LogRows& rows_;
  const LogMarks& marks_;
  ViewNavigation& view_;
  std::shared_ptr<marvetta::LevelMap> levels_;  // shared with the scan under way
  marvetta::LineBins matches_;
  BackgroundJob* scanning_ = nullptr;
  qint64 scanned_to_ = 0;  // lines the scans have been given
  bool scan_again_ = false;
  bool on_ = false;
  QTimer redraw_;  // while a scan runs, the strip fills in
};
