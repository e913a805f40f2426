/*
 * Marks a query in the list and goes to a row that holds it. Find stops what is under way, builds
 * the highlighter, and then either starts a StepJob for the log's rows or fills `scan_` and looks
 * through the results in slices on the event loop. Nothing is waited for: Stop clears
 * `running_step_` and raises the generation, and late callbacks compare themselves with these and
 * drop out.
 */
#include "app/session/quickfinder.h"

#include <QTimer>
#include <chrono>

#include "app/session/logrows.h"
#include "app/session/searchhighlight.h"
#include "app/session/stepjob.h"
#include "app/session/viewnavigation.h"
#include "core/search/regex.h"

namespace {

// The results looked through at a turn of the event loop, at most.
constexpr std::chrono::milliseconds kScanSlice{8};
// A row's own time to be matched, as the list marks it.
constexpr std::chrono::milliseconds kRowTime{LogView::kHighlightRowMs};

}  // namespace

QuickFinder::QuickFinder(LogView* list, const LogRows& rows, const marvetta::ResultStore& results,
                         const ViewNavigation& view, QObject* parent)
    : QObject(parent), list_(list), rows_(rows), results_(results), view_(view) {}

void QuickFinder::FindAsTyped(const Query& query) { Find(true, query, true); }

void QuickFinder::Step(bool forward, const Query& query) { Find(forward, query, false); }

void QuickFinder::Mark(const Query& query) {
  Stop();
  try {
    list_->setFindHighlighter(SearchHighlighter(query.text, query.case_sensitive, query.pattern));
  } catch (const marvetta::RegexError&) {
    list_->setFindHighlighter({});
  }
}

void QuickFinder::Clear() {
  Stop();
  list_->setFindHighlighter({});
}

void QuickFinder::Stop() {
  running_step_ = nullptr;  // it runs out unseen and deletes itself
  scan_.active = false;
  // A slice already queued still fires, sees another generation and does nothing. `active` alone
  // would not do: a new scan sets it again, and two chains of slices would then advance the same
  // scan.
  ++scan_.generation;
}

void QuickFinder::Find(bool forward, const Query& query, bool from_current) {
  Stop();
  LogView::Highlighter matches;
  try {
    matches = SearchHighlighter(query.text, query.case_sensitive, query.pattern);
  } catch (const marvetta::RegexError& e) {
    list_->setFindHighlighter({});
    return emit failed(QString::fromStdString(e.what()));
  }
  list_->setFindHighlighter(matches);
  if (!matches || list_->rowCount() == 0) return;
  if (!view_.showingResults()) return StepFileRows(forward, query, from_current);
  const qint64 rows = list_->rowCount();
  const qint64 current = list_->currentRow();
  qint64 start = forward ? 0 : rows - 1;
  if (current >= 0) start = from_current ? current : current + (forward ? 1 : -1);
  // The double remainder brings a start past either end back into range: with 10 rows, going back
  // from row 0 gives -1 and then row 9, and going forward from row 9 gives 10 and then row 0.
  scan_ = {true, forward, (start % rows + rows) % rows, 0, std::move(matches), scan_.generation};
  ScanResults();
}

void QuickFinder::StepFileRows(bool forward, const Query& query, bool from_current) {
  const qint64 lines = rows_.index.line_count();
  const qint64 current = list_->currentRow();
  // The step finds the first line after (before) its own: from the current
  // row included, it starts from the one before (after), wrapping.
  qint64 from = forward ? lines - 1 : 0;
  if (current >= 0) from = from_current ? current + (forward ? -1 : 1) : current;
  from = (from % lines + lines) % lines;
  auto* job = new StepJob(StepRequest(rows_, from, forward, query), this);
  running_step_ = job;
  job->onFinished = [this, job, current, from_current](const StepJob::End& end) {
    job->deleteLater();
    if (job != running_step_) return;  // dropped: another find, or the bar closed
    running_step_ = nullptr;
    if (view_.showingResults()) return;  // the view changed meanwhile
    if (!end.error.empty()) return emit failed(QString::fromStdString(end.error));
    if (!end.step) return emit notFound();
    list_->showRowCentred(std::min<qint64>(end.step->line, list_->rowCount() - 1));
    // From the current row included, only a line before it is past an end.
    const bool wrapped =
        from_current ? current >= 0 && end.step->line < current : end.step->wrapped;
    // With row 0 current, typing steps from the last line, so for the step a hit in row 0 already
    // lies past the end; hence the comparison with `current` above. Without a current row, nothing
    // is told as wrapped.
    emit found(wrapped && current >= 0);
  };
  job->Start();
}

void QuickFinder::ScanResults() {
  if (!scan_.active) return;
  const auto slice_end = std::chrono::steady_clock::now() + kScanSlice;
  const qint64 rows = static_cast<qint64>(results_.size());
  while (scan_.done < rows) {
    const qint64 step = scan_.forward ? scan_.done : -scan_.done;
    // With 10 rows and a start of 8, going forward looks at 8, 9, 0 and so on up to 7.
    const qint64 row = ((scan_.start + step) % rows + rows) % rows;
    ++scan_.done;
    const QString text =
        QString::fromStdU16String(results_.line_utf16(static_cast<std::size_t>(row)));
    const auto spans =
        scan_.matches(text, marvetta::Deadline(std::chrono::steady_clock::now() + kRowTime,
                                               marvetta::Deadline::Clock::now));
    if (spans && !spans->empty()) {
      scan_.active = false;
      list_->showRowCentred(row);
      return emit found(scan_.forward ? row < scan_.start : row > scan_.start);
    }
    // The clock is looked at after a row is done, so a slice gets at least one row further however
    // long that row took.
    if (std::chrono::steady_clock::now() >= slice_end) {
      QTimer::singleShot(0, this, [this, generation = scan_.generation] {
        if (generation == scan_.generation) ScanResults();
      });
      return;
    }
  }
  scan_.active = false;
  emit notFound();
}
