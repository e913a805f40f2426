// ViewNavigation: which rows a session's list shows, the log's own or the
// last search's results, and the ways between them: from a result to its
// place in the log and back (Alt+Left, Alt+Right, "Search Results",
// "Whole File"), go to a line, and find next and previous (F3, Shift+F3),
// which steps through the log beside the window (StepJob). It keeps where
// each of the two views was left, and marks the last search's text in the
// rows shown.
//
// Lives on the user-interface thread, owned by its LogSession; it tells
// the list what to show and never draws.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>

#include "app/list/logview.h"
#include "app/session/findquery.h"
#include "core/browse/fingerprint.h"
#include "core/search/resultstore.h"
#include "core/text/encoding.h"

class LogRows;
class SessionStatus;
class StepJob;

class ViewNavigation : public QObject {
  Q_OBJECT

 public:
  // What F3 looks for: the search box's text and its two check boxes.
  using Query = FindQuery;

  ViewNavigation(LogView* list, LogRows& rows, const marvetta::ResultStore& results,
                 const marvetta::FileVersion& results_file, SessionStatus& status, QObject* parent);

  // The first result row found in the log at its path now (LiveResults);
  // the rows before it were found in an earlier file.
  std::function<qint64()> resultsOfThisFileFrom = [] { return qint64{0}; };

  // The list shows the results, not the log's rows.
  bool showingResults() const { return showing_results_; }
  // The last search's rows can be gone back to.
  bool resultsKept() const { return results_kept_; }

  // Hooks: a log is being opened; a search starts, with the list emptied
  // for its results; it ends.
  void FileOpening();
  void SearchStarted(const QString& text, bool case_sensitive, bool pattern);
  void SearchEnded();

  // The log's rows, or the results, from their first row.
  void ShowFileRows();
  void ShowResultRows();
  // A result row activated: the log's rows with its line selected and
  // centred, while the log is still the one searched.
  void Activate(qint64 row);
  // Back to the results as they were left; forward to the log's rows.
  void GoBack();
  void GoForward();
  // The log's rows with line `line` (from 1, kept within the rows) centred.
  void GoToLine(qint64 line);

  // F3 and Shift+F3: the next (previous) line that holds the text, from
  // the current row, wrapping at the ends; among results, the next row. A
  // pattern that does not compile throws before anything changes.
  void Step(bool forward, const Query& query);
  // Drops the step under way: its end is not shown.
  void AbandonStep();
  StepJob* runningStep() const { return running_step_; }

 signals:
  // The view changed between the results and the log's rows, or whether
  // results are kept.
  void viewChanged();
  // Called for when the log's rows come back into view ("Follow End of
  // File" scrolls to their end).
  void fileRowsShown();
  void notice(QMessageBox::Icon icon, const QString& caption, const QString& text);
  void errorRaised(const QString& message);

 private:
  LogView* list_;
  LogRows& rows_;
  const marvetta::ResultStore& results_;
  const marvetta::FileVersion& results_file_;
  SessionStatus& status_;

  bool showing_results_ = false;
  bool results_kept_ = false;
  bool file_rows_visited_ = false;  // file_place_ holds where the log's rows were left
  LogView::Place results_place_;    // the results as they were left
  LogView::Place file_place_;       // the log's rows as they were left
  QString results_placeholder_;     // shown by the results when there are none
  QString searched_text_;           // the text of the last search
  StepJob* running_step_ = nullptr;
  QString step_message_;  // what the last F3 put in panel 0
};
