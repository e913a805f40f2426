// QuickFinder: the quick find bar's work for one session. It marks what
// the bar holds in the rows shown (LogView's find highlighter) and goes to
// the next or previous row that holds it, wrapping at the ends, without
// touching the results. In the log's rows it steps beside the window as
// find next does (StepJob); among the results it looks through their
// lines on the window's thread a few milliseconds at a time, so that the
// window never waits.
//
// One find at a time: a new one drops the one under way. Lives on the
// user-interface thread, owned by its LogSession.
#pragma once

#include <QObject>
#include <QString>

#include "app/list/logview.h"
#include "app/session/findquery.h"
#include "core/search/resultstore.h"

class LogRows;
class StepJob;
class ViewNavigation;

class QuickFinder : public QObject {
  Q_OBJECT

 public:
  using Query = FindQuery;

  QuickFinder(LogView* list, const LogRows& rows, const marvetta::ResultStore& results,
              const ViewNavigation& view, QObject* parent);

  // The text as it is typed: marked in the rows, and looked for from the
  // current row on, that row included. An empty text marks nothing. A
  // pattern that does not compile is told (failed) and marks nothing.
  void FindAsTyped(const Query& query);
  // Enter, Shift+Enter, F3 and Shift+F3 in the bar: the next (previous)
  // row after (before) the current one.
  void Step(bool forward, const Query& query);
  // Marks `query` in the rows shown, and finds nothing (the bar shown
  // again, another tab shown); a pattern that does not compile marks
  // nothing.
  void Mark(const Query& query);
  // The bar closed: nothing marked, the find under way dropped.
  void Clear();
  // Drops the find under way (another log is opened); the marks stay.
  void Stop();
  bool finding() const { return running_step_ != nullptr || scan_.active; }

 signals:
  // The row found is current and centred; `wrapped` when it lies past an
  // end.
  void found(bool wrapped);
  void notFound();
  void failed(const QString& message);

 private:
  void Find(bool forward, const Query& query, bool from_current);
  void StepFileRows(bool forward, const Query& query, bool from_current);
  void ScanResults();

  LogView* list_;
  const LogRows& rows_;
  const marvetta::ResultStore& results_;
  const ViewNavigation& view_;
  StepJob* running_step_ = nullptr;
  // Looking through the results: the rows to look at, from `next` on in
  // the find's direction, and which find it is.
  struct Scan {
    bool active = false;
    bool forward = true;
    qint64 start = 0;  // the first row looked at
    qint64 done = 0;   // rows looked at so far
    LogView::Highlighter matches;
    quint64 generation = 0;
  } scan_;
};
