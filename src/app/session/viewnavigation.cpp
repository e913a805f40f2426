#include "app/session/viewnavigation.h"

#include <QApplication>
#include <algorithm>

#include "app/session/findquery.h"
#include "app/session/logrows.h"
#include "app/session/searchhighlight.h"
#include "app/session/sessionstatus.h"
#include "app/session/stepjob.h"

ViewNavigation::ViewNavigation(LogView* list, LogRows& rows, const marvetta::ResultStore& results,
                               const marvetta::FileVersion& results_file, SessionStatus& status,
                               QObject* parent)
    : QObject(parent),
      list_(list),
      rows_(rows),
      results_(results),
      results_file_(results_file),
      status_(status) {}

void ViewNavigation::FileOpening() {
  AbandonStep();
  showing_results_ = false;
  list_->setHighlighter({});
  list_->setWidestLineNumber(0);
  results_kept_ = false;
  file_rows_visited_ = false;
  list_->setPlaceholderText(QString());
  emit viewChanged();
}

void ViewNavigation::SearchStarted(const QString& text, bool case_sensitive, bool pattern) {
  list_->setRowCount(0);
  showing_results_ = true;
  list_->setHighlighter(SearchHighlighter(text, case_sensitive, pattern));
  // No line found can have a number past the file's last.
  list_->setWidestLineNumber(rows_.index.line_count());
  results_kept_ = true;
  file_rows_visited_ = false;
  searched_text_ = text;
  results_placeholder_.clear();
  list_->setPlaceholderText(QString());
  emit viewChanged();
}

void ViewNavigation::SearchEnded() {
  if (results_.empty())
    results_placeholder_ = searched_text_.isEmpty()
                               ? QStringLiteral("No lines")
                               : QStringLiteral("No lines contain \"%1\"").arg(searched_text_);
  if (showing_results_) list_->setPlaceholderText(results_placeholder_);
}

void ViewNavigation::ShowFileRows() {
  showing_results_ = false;
  list_->setPlaceholderText(QString());
  list_->setRowCount(rows_.FileRowCount());
  emit viewChanged();
}

void ViewNavigation::ShowResultRows() {
  showing_results_ = true;
  list_->setPlaceholderText(results_placeholder_);
  list_->setRowCount(static_cast<qint64>(results_.size()));
  emit viewChanged();
}

void ViewNavigation::Activate(qint64 row) {
  if (!showing_results_ || row < 0 || static_cast<quint64>(row) >= results_.size()) return;
  const qint64 line = results_.file_line(static_cast<std::size_t>(row));
  if (line < 0) return;  // a row that names a change of the log
  // The line numbers are those of the log searched, not of another one at
  // its path now.
  if (row < resultsOfThisFileFrom() ||
      !marvetta::VersionHolds(rows_.paths(), results_file_))
    return emit notice(QMessageBox::Information, QApplication::applicationName(),
                       QStringLiteral("The log file changed since this search; search again "
                                      "to go to its lines."));
  results_place_ = list_->place();
  ShowFileRows();
  list_->showRowCentred(std::min<qint64>(line, list_->rowCount() - 1));
  file_rows_visited_ = true;
}

void ViewNavigation::GoBack() {
  if (showing_results_ || !results_kept_) {
    emit viewChanged();  // a click on the checked item leaves it checked
    return;
  }
  file_place_ = list_->place();
  file_rows_visited_ = true;
  ShowResultRows();
  list_->setPlace(results_place_);
}

void ViewNavigation::GoForward() {
  if (!showing_results_ || rows_.path.isEmpty()) {
    emit viewChanged();  // a click on the checked item leaves it checked
    return;
  }
  results_place_ = list_->place();
  ShowFileRows();
  if (file_rows_visited_) list_->setPlace(file_place_);
  file_rows_visited_ = true;
  emit fileRowsShown();
}

void ViewNavigation::GoToLine(qint64 line) {
  if (showing_results_) {
    results_place_ = list_->place();
    ShowFileRows();
  }
  file_rows_visited_ = true;
  list_->showRowCentred(std::clamp<qint64>(line, 1, rows_.FileRowCount()) - 1);
}

void ViewNavigation::Step(bool forward, const Query& query) {
  const qint64 rows = list_->rowCount();
  if (rows == 0) return;
  const qint64 current = list_->currentRow();
  if (showing_results_) {
    // Every result holds the text: the next result is the next row.
    const qint64 from = current < 0 ? (forward ? -1 : rows) : current;
    list_->showRowCentred(((forward ? from + 1 : from - 1) % rows + rows) % rows);
    return;
  }
  if (running_step_) return;  // one step at a time; a key held down is not queued
  // With no current row the first (last) line that holds the text is
  // wanted: step from the other end, which wraps onto it. A pattern that
  // does not compile is told at once, as the search tells it.
  const qint64 from = current >= 0 ? current : (forward ? rows_.index.line_count() - 1 : 0);
  auto* job = new StepJob(StepRequest(rows_, from, forward, query), this);
  running_step_ = job;
  status_.beginBusy();
  job->onFinished = [this, job, forward, current](const StepJob::End& end) {
    job->deleteLater();
    if (job != running_step_) return;  // dropped: another file, or the results shown
    AbandonStep();
    if (showing_results_) return;  // the results came meanwhile: the step is void
    if (!end.error.empty()) return emit errorRaised(QString::fromStdString(end.error));
    const qint64 rows = list_->rowCount();
    QString message;
    if (!end.step)
      message = QStringLiteral("Not found");
    else if (end.step->wrapped && current >= 0)
      message =
          forward ? QStringLiteral("Wrapped to the top") : QStringLiteral("Wrapped to the end");
    if (end.step && rows > 0) list_->showRowCentred(std::min<qint64>(end.step->line, rows - 1));
    // Panel 0 says how the step went, and forgets it on the next one.
    if (!message.isEmpty() || status_.text(0) == step_message_) status_.setText(0, message);
    step_message_ = message;
  };
  job->Start();
}

void ViewNavigation::AbandonStep() {
  if (!running_step_) return;
  running_step_ = nullptr;  // it runs out unseen and deletes itself
  status_.endBusy();
}
