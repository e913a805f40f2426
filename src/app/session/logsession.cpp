#include "app/session/logsession.h"

#include <QApplication>
#include <utility>

#include "app/common/busycursor.h"
#include "app/common/localeformat.h"
#include "app/list/logview.h"
#include "app/session/keepjob.h"
#include "app/session/liveresults.h"
#include "app/session/loadjob.h"
#include "app/session/logfollower.h"
#include "app/session/logmarks.h"
#include "app/session/outputrunner.h"
#include "app/session/overviewfeed.h"
#include "app/session/quickfinder.h"
#include "app/session/searchjob.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"
#include "core/search/longline.h"
#include "core/search/search.h"
#include "core/source/logbytes.h"
#include "core/source/rotation.h"

namespace {

// Files up to this size are counted at once, in a few milliseconds; larger
// ones on a thread beside the window (LoadJob).
constexpr std::uint64_t kCountAtOnceBytes = std::uint64_t{4} << 20;

// The lines a file of `size` bytes is likely to hold, from the count of its
// first bytes `so_far`: what the gutter is made wide enough for.
qint64 ExpectedLineCount(const marvetta::LineIndex& so_far, std::uint64_t size) {
  if (so_far.byte_count() == 0) return so_far.line_count();
  // The lines so far, at their length so far, over the whole file, with a
  // quarter more for the lines to come being shorter.
  const double per_byte =
      static_cast<double>(so_far.line_count()) / static_cast<double>(so_far.byte_count());
  const double expected = per_byte * static_cast<double>(size) * 1.25;
  return std::max<qint64>(so_far.line_count(), static_cast<qint64>(std::min(expected, 1e18)));
}

marvetta::LineEncoding RowsOf(marvetta::Encoding encoding) {
  using marvetta::Encoding;
  using marvetta::LineEncoding;
  return encoding == Encoding::Utf16LE   ? LineEncoding::kUtf16LE
         : encoding == Encoding::Utf16BE ? LineEncoding::kUtf16BE
                                         : LineEncoding::kBytes;
}

void AppendRow(QString& text, const std::u16string& row) {
  text.append(QStringView(row));
  text.append(QStringLiteral("\r\n"));
}

}  // namespace

LogSession::LogSession(LogView* list, QObject* parent)
    : QObject(parent),
      list_(list),
      navigation_(new ViewNavigation(list, rows_, results_, results_file_, status_, this)),
      follower_(new LogFollower(rows_, *navigation_, list, status_, this)),
      output_(new OutputRunner(status_, this)),
      quick_finder_(new QuickFinder(list, rows_, results_, *navigation_, this)),
      live_(new LiveResults(list, rows_, results_, results_file_, *navigation_, status_, *follower_,
                            this)),
      marks_(new LogMarks(rows_, *follower_, this)),
      overview_(new OverviewFeed(list, rows_, *marks_, *navigation_, this)) {
  connect(follower_, &LogFollower::grew, overview_, &OverviewFeed::LogGrew);
  connect(follower_, &LogFollower::rewritten, overview_, [this] { overview_->LogCounted(); });
  // A set that rotated may have gained a file: it is found again, once the
  // look that saw the rotation is over.
  connect(
      follower_, &LogFollower::rewritten, this,
      [this](LogFollower::Rewrite how) {
        if (how != LogFollower::Rewrite::kRotated || !rows_.isSet()) return;
        const std::vector<std::string> set = marvetta::RotatedSet(rows_.path.toStdString());
        if (set.size() < 2 || set == rows_.files) return;
        try {
          OpenFiles(rows_.path, set);
        } catch (const std::exception& e) {
          emit errorRaised(QString::fromStdString(e.what()));
        }
      },
      Qt::QueuedConnection);
  connect(live_, &LiveResults::grew, this, [this](std::size_t from) {
    for (std::size_t i = from; i < results_.size(); ++i)
      if (const qint64 line = results_.file_line(i); line >= 0) overview_->Found(line);
    overview_->Redraw();
  });
  list_->setMarkProvider([this](qint64 row) {
    const qint64 line = LineOfRow(row);
    return line >= 0 && marks_->IsMarked(line);
  });
  connect(marks_, &LogMarks::changed, this,
          [this] { list_->setAnyMarks(!marks_->marks().empty()); });
  // The results are read beside the window while they are kept, saved or
  // copied: they grow once that is over.
  live_->resultsInUse = [this] { return running_keep_ != nullptr || output_->running(); };
  connect(output_, &OutputRunner::finished, live_, &LiveResults::ResultsFree);
  connect(live_, &LiveResults::warning, this, [this](const QString& text) {
    emit notice(QMessageBox::Warning, QStringLiteral("WARNING"), text);
  });
  navigation_->resultsOfThisFileFrom = [this] { return live_->currentFileFrom(); };
  rows_.onOutdated = [this] { follower_->RecountSoon(); };
  list_->setRowTextProvider([this](qint64 row) { return RowText(row); });
  list_->setRangeHint([this](qint64 first, qint64 last) { PrepareRows(first, last); });
  list_->setRowStyler([this](qint64, const QString& text, const marvetta::Deadline& deadline) {
    return looks_.LookOf(text, list_->palette(), deadline);
  });
  list_->setLineNumberProvider([this](qint64 row) {
    return (navigation_->showingResults() ? results_.file_line(static_cast<std::size_t>(row))
                                          : row) +
           1;
  });
  connect(follower_, &LogFollower::logChanged, this, &LogSession::logChanged);
  connect(navigation_, &ViewNavigation::fileRowsShown, follower_, &LogFollower::ShowEndIfFollowing);
  connect(navigation_, &ViewNavigation::notice, this, &LogSession::notice);
  connect(navigation_, &ViewNavigation::errorRaised, this, &LogSession::errorRaised);
  connect(output_, &OutputRunner::saveFailed, this, &LogSession::errorRaised);
  connect(output_, &OutputRunner::copyFailed, this, [this](const QString& message) {
    follower_->CheckSoon();  // the file may have changed under its index
    emit errorRaised(message);
  });
}

LogSession::~LogSession() {
  live_->Stop();
  output_->Abandon();
  AbandonKeep();
  AbandonSearch();
  AbandonLoad();
  navigation_->AbandonStep();
  quick_finder_->Clear();
  // Every job still here waits for its thread before the members it may
  // read go. (The job classes but BackgroundJob carry no meta-object of
  // their own, so only it can tell a job from another child.)
  for (QObject* job : findChildren<BackgroundJob*>()) delete job;
}

// ---- opening and rows ----

void LogSession::Open(const QString& path) { OpenFiles(path, {}); }

void LogSession::OpenWithRotated(const QStringList& set, qint64 row) {
  std::vector<std::string> files;
  for (const QString& file : set) files.push_back(file.toStdString());
  OpenFiles(set.last(), std::move(files));
  ShowRowOnceCounted(row);
}

void LogSession::OpenFiles(const QString& path, std::vector<std::string> set) {
  row_after_load_ = -1;
  // Nothing of the old file's work may show on this one.
  live_->Stop();
  output_->Abandon();
  AbandonSearch();
  AbandonLoad();
  // The last results stay (Save Results): what an ended search placed in
  // the old file is kept.
  if (!running_keep_ && results_.has_places()) StartKeep();
  navigation_->FileOpening();
  quick_finder_->Stop();
  marks_->Clear();
  overview_->Clear();
  follower_->Stop();
  rows_.Reset(path, std::move(set));
  compression_ = marvetta::Compression::kNone;
  list_->setRowCount(0);
  emit opening();
  status_.setText(0, QStringLiteral("Loading..."));
  status_.clear(1);
  status_.clear(2);

  const auto start = std::chrono::steady_clock::now();
  try {
    marvetta::LogFiles file = marvetta::OpenLog(rows_.paths());
    opened_size_ = file.Size();
    compression_ = marvetta::CompressionOfFile(marvetta::ReadsOf(file));
    if (compression_ != marvetta::Compression::kNone || rows_.isSet()) emit labelChanged();
    // Decided here, so the count beside the window reads nothing for it.
    marvetta::IndexOptions options;
    options.encoding = std::exchange(rows_asked_in_, std::nullopt);
    if (!options.encoding) {
      options.encoding = marvetta::EncodingOfFile(marvetta::ReadsOf(file));
      FollowMark(*options.encoding);
    }
    if (file.Size() > kCountAtOnceBytes) return StartLoadJob(std::move(file), start, options);
    // Paint the emptied list and "Loading..." before the count holds the
    // thread. Input waits: a click now must not start another load inside
    // this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    BusyCursor busy;
    ShowCountedRows(marvetta::BuildLineIndex(file, options));
  } catch (...) {
    status_.clear(0);
    throw;
  }
  ShowLoadEnd(start, false);
}

void LogSession::OpenAt(const QString& path, qint64 row) {
  Open(path);
  ShowRowOnceCounted(row);
}

void LogSession::ShowRowOnceCounted(qint64 row) {
  if (running_load_)
    row_after_load_ = row;  // shown when the count ends
  else
    ShowRowAfterLoad(row);
}

void LogSession::ShowRowAfterLoad(qint64 row) {
  // Following, the log's end is the place.
  if (follower_->following()) return;
  if (row >= 0 && list_->rowCount() > 0 && !navigation_->showingResults())
    list_->showRowCentred(std::min(row, list_->rowCount() - 1));
}

void LogSession::ShowCountedRows(const marvetta::LineIndex& index) {
  const bool first = rows_.index.line_count() == 0;
  rows_.TakeCount(index);
  if (navigation_->showingResults()) return;  // a search's rows are shown meanwhile
  // More rows: where the user is and what is selected stay.
  if (first)
    list_->setRowCount(rows_.FileRowCount());
  else
    list_->changeRowCount(rows_.FileRowCount());
}

void LogSession::ShowLoadEnd(std::chrono::steady_clock::time_point start, bool stopped) {
  status_.clear(0);
  QString count = LogRows::LineCountText(rows_.index.line_count());
  if (stopped) count += QStringLiteral(" (partial: stopped)");
  status_.setText(1, count);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  status_.setText(2, QStringLiteral("Elapsed Load Time: ") + FormatElapsed(elapsed.count()) +
                         QStringLiteral(" sec"));
  emit loaded(rows_.path);
  QStringList problems;
  marks_->LogLoaded(problems);
  for (const QString& problem : problems)
    emit notice(QMessageBox::Warning, QStringLiteral("WARNING"), problem);
  // A damaged archive shows the lines before the damage, and says so once.
  if (const std::optional<std::string> damage = marvetta::DamageText(rows_.index, opened_size_))
    emit notice(QMessageBox::Warning, QStringLiteral("WARNING"), QString::fromStdString(*damage));
  ShowRowAfterLoad(std::exchange(row_after_load_, -1));
  // A count stopped part way is left as it is: following the file would
  // count the rest.
  if (!stopped) {
    overview_->LogCounted();
    follower_->Start();
  }
}

void LogSession::StartLoadJob(marvetta::LogFiles file,
                              std::chrono::steady_clock::time_point start,
                              const marvetta::IndexOptions& options) {
  const std::uint64_t size = file.Size();
  auto* job = new LoadJob(std::move(file), options, this);
  const quint64 generation = ++load_generation_;
  running_load_ = job;
  status_.beginBusy();
  // Each arrival first asks whether its load is still the one shown.
  job->onCounted = [this, generation, size](const marvetta::LineIndex& so_far) {
    if (generation != load_generation_) return;
    list_->setWidestLineNumber(ExpectedLineCount(so_far, size));
    ShowCountedRows(so_far);
  };
  job->onProgress = [this, generation](int percent) {
    if (generation == load_generation_)
      status_.setText(0, QStringLiteral("Loading... %1%").arg(percent));
  };
  job->onFinished = [this, generation, job, start](const LoadJob::End& end) {
    job->deleteLater();
    if (generation != load_generation_) return;
    AbandonLoad();  // over: the cursor goes back
    ShowCountedRows(end.index);
    ShowLoadEnd(start, end.stopped);
  };
  job->Start();
}

void LogSession::StopLoad() {
  if (running_load_) running_load_->Stop();
}

void LogSession::AbandonLoad() {
  if (!running_load_) return;
  running_load_->Stop();  // it ends soon, unseen, and deletes itself
  running_load_ = nullptr;
  ++load_generation_;
  status_.endBusy();
}

QString LogSession::label() const {
  if (rows_.isSet())
    return rows_.path + QStringLiteral(" (with %1 rotated files)").arg(rows_.files.size() - 1);
  return QString::fromStdString(marvetta::PathLabel(rows_.path.toStdString(), compression_));
}

QString LogSession::RowText(qint64 row) const {
  if (navigation_->showingResults()) return ResultRowText(row);
  return rows_.Cached(row);
}

void LogSession::PrepareRows(qint64 first, qint64 last) {
  if (navigation_->showingResults()) return;
  if (rows_.Ensure(first, last)) status_.clear(0);
}

QString LogSession::ResultRowText(qint64 row) const {
  if (row < 0 || static_cast<quint64>(row) >= results_.size()) return QString();
  return QString::fromStdU16String(results_.line_utf16(static_cast<std::size_t>(row)));
}

LogSession::RowDetails LogSession::DetailsOf(qint64 row) const {
  RowDetails shown;
  // A result row shows the file line it was found on, while the log is the
  // one searched; after that, the text found.
  qint64 line = row;
  if (navigation_->showingResults()) {
    if (row < 0 || static_cast<quint64>(row) >= results_.size()) return shown;
    line = results_.file_line(static_cast<std::size_t>(row));
    if (line < 0) return shown;  // a row that names a change of the log
    if (row < live_->currentFileFrom() ||
        !marvetta::VersionHolds(rows_.paths(), results_file_)) {
      shown.kind = RowDetails::Kind::kFoundText;
      shown.found_line = line;
      shown.text = ResultRowText(row);
      return shown;
    }
  }
  if (line < 0) return shown;
  try {
    std::optional<marvetta::LineDetails> details =
        marvetta::ReadLineDetails(rows_.paths(), rows_.index, line);
    if (!details) return shown;
    shown.kind = RowDetails::Kind::kLine;
    shown.line = *details;
  } catch (const marvetta::IndexOutdated& e) {
    follower_->RecountSoon();  // the file changed under its index: count it again
    shown.kind = RowDetails::Kind::kError;
    shown.text = QString::fromStdString(e.what());
  } catch (const std::exception& e) {
    // Said in the pane, not in a box: the selection moves on, and the next
    // row may read again.
    shown.kind = RowDetails::Kind::kError;
    shown.text = QString::fromStdString(e.what());
  }
  return shown;
}

// ---- encodings ----

void LogSession::ChooseEncoding(marvetta::Encoding encoding) {
  encoding_ = encoding;
  encoding_before_mark_.reset();       // the user's choice stands from now on
  if (!rows_.index.file_id()) return;  // no file is shown
  const marvetta::LineEncoding wanted = RowsOf(encoding);
  if (wanted == rows_.index.encoding()) return;
  rows_asked_in_ = wanted;
  try {
    OpenFiles(rows_.path, rows_.files);
  } catch (...) {
    rows_asked_in_.reset();  // a failed load leaves nothing for the next one
    throw;
  }
}

void LogSession::FollowMark(marvetta::LineEncoding rows) {
  using marvetta::Encoding;
  using marvetta::LineEncoding;
  if (rows == LineEncoding::kUtf16LE || rows == LineEncoding::kUtf16BE) {
    if (!encoding_before_mark_) encoding_before_mark_ = encoding_;
    encoding_ = rows == LineEncoding::kUtf16LE ? Encoding::Utf16LE : Encoding::Utf16BE;
  } else if (encoding_before_mark_) {
    encoding_ = *std::exchange(encoding_before_mark_, std::nullopt);
  } else {
    return;
  }
  emit encodingChanged();
}

// ---- search and results ----

void LogSession::Search(const Query& query) {
  // A pattern that does not compile is reported before anything changes.
  SearchJob::Request request;
  if (query.pattern) request.pattern.emplace(query.text.toStdU16String(), query.case_sensitive);
  // The file is opened once, before anything changes, and that open file
  // is searched: a file that cannot be opened (or that vanishes later)
  // leaves the list and the last results as they were. As for a load, only
  // a regular file is searched: a device such as /dev/zero would never end.
  marvetta::LogFiles file = marvetta::OpenLog(rows_.paths());
  const marvetta::FileVersion searched = marvetta::VersionOf(file);
  request.encoding = encoding_;
  output_->Abandon();  // a save or copy may be reading the lines about to go
  AbandonKeep();
  navigation_->SearchStarted(query.text, query.case_sensitive, query.pattern);
  overview_->SearchStarted();
  live_->SearchStarted({query.text.toStdU16String(), query.case_sensitive,
                        query.pattern ? std::make_shared<const marvetta::Regex>(
                                            query.text.toStdU16String(), query.case_sensitive)
                                      : nullptr,
                        encoding_},
                       rows_.index);
  results_.clear();
  results_file_ = searched;
  request.text = query.text.toStdU16String();
  request.case_sensitive = query.case_sensitive;
  status_.setText(0, QStringLiteral("Searching..."));
  StartSearchJob(++search_generation_, new SearchJob(std::move(file), std::move(request), this));
}

void LogSession::StartSearchJob(quint64 generation, SearchJob* job) {
  running_search_ = job;
  status_.beginBusy();
  // The lines are not all found yet: nothing saves or copies a part of
  // them as if it were the whole. When the search ends, stopped or not,
  // Save Results and Copy are on again.
  emit searchRunningChanged(true);
  // Each arrival first asks whether its search is still the one shown.
  job->onLines = [this, generation](marvetta::ResultStore&& lines) {
    if (generation != search_generation_) return;
    const std::size_t from = results_.size();
    results_.append_all(std::move(lines));
    for (std::size_t i = from; i < results_.size(); ++i) overview_->Found(results_.file_line(i));
    overview_->Redraw();
    // The file's rows may be shown meanwhile (a result was gone to). Rows
    // join those shown, which keep their place, selection and current row.
    if (navigation_->showingResults()) list_->changeRowCount(static_cast<qint64>(results_.size()));
  };
  job->onRestart = [this, generation] {
    if (generation != search_generation_) return;
    results_.clear();
    overview_->SearchStarted();
    if (navigation_->showingResults()) list_->setRowCount(0);
  };
  job->onProgress = [this, generation](int percent) {
    if (generation != search_generation_) return;
    status_.setText(0, QStringLiteral("Searching... %1%").arg(percent));
  };
  job->onFinished = [this, generation, job](const SearchJob::End& end) {
    job->deleteLater();
    if (generation != search_generation_) return;
    EndSearch(generation, job);
    navigation_->SearchEnded();
    if (!end.error.isEmpty()) {
      live_->Stop();
      return emit errorRaised(end.error);
    }
    status_.setText(0, QStringLiteral("Found: ") +
                           FormatCount(static_cast<qint64>(results_.size())) +
                           (end.stopped ? QStringLiteral(" (stopped)") : QString()));
    status_.setText(2, QStringLiteral("Elapsed Search Time: ") + FormatElapsed(end.seconds) +
                           QStringLiteral(" sec"));
    const QString warning = QStringLiteral("WARNING");
    if (end.read_failed)
      emit notice(QMessageBox::Warning, warning, QStringLiteral("Encoding mismatch!"));
    // Renamed or removed meanwhile, the log was read whole through the
    // file opened; rewritten, what was found may mix old and new lines.
    const bool changed = marvetta::RewrittenSince(rows_.paths(), results_file_);
    if (changed)
      emit notice(QMessageBox::Warning, warning,
                  QStringLiteral("The log file changed during the search; search again for "
                                 "exact results."));
    if (end.limit_hits > 0) {
      const QString count = FormatCount(static_cast<qint64>(end.limit_hits));
      emit notice(
          QMessageBox::Warning, warning,
          QString::fromStdString(marvetta::LimitHitsMessage(end.limit_hits, count.toStdString())));
    }
    if (end.long_lines > 0) {
      const QString count = FormatCount(static_cast<qint64>(end.long_lines));
      emit notice(
          QMessageBox::Warning, warning,
          QString::fromStdString(marvetta::LongLinesMessage(end.long_lines, count.toStdString())));
    }
    if (!end.read_failed && end.limit_hits == 0 && end.long_lines == 0 && !changed)
      QApplication::beep();
    // From now on the results follow the log; what they hold is settled
    // before the keeping reads it.
    live_->SearchEnded(!end.stopped && !changed);
    if (results_.has_places()) StartKeep();
  };
  job->Start();
}

void LogSession::EndSearch(quint64 generation, SearchJob* job) {
  if (generation != search_generation_ || job != running_search_) return;
  running_search_ = nullptr;
  status_.endBusy();
  emit searchRunningChanged(false);
}

void LogSession::StopSearch() {
  if (running_search_) running_search_->Stop();
}

void LogSession::AbandonSearch() {
  if (!running_search_) return;
  running_search_->Stop();  // it ends soon, unseen, and deletes itself
  EndSearch(search_generation_, running_search_);
  ++search_generation_;
}

void LogSession::StartKeep() {
  auto* job = new KeepJob(results_, this);
  running_keep_ = job;
  job->onFinished = [this, job](const KeepJob::End& end) {
    job->deleteLater();
    running_keep_ = nullptr;
    live_->ResultsFree();
    if (end.lost > 0 && !end.stopped)
      emit notice(QMessageBox::Warning, QStringLiteral("WARNING"),
                  QStringLiteral("The log file changed before %1 of the lines found could be "
                                 "kept; they show empty.")
                      .arg(FormatCount(static_cast<qint64>(end.lost))));
  };
  job->Start();
}

void LogSession::AbandonKeep() {
  if (running_keep_) running_keep_->Finish();  // its end runs now, as a stop
}

void LogSession::SaveResults(const std::string& path) {
  if (running_search_) return;  // its lines are not all found yet
  // The lines stay as they are while they are written: no search runs
  // meanwhile, none starts before the save is abandoned.
  output_->Save(results_, path);
}

void LogSession::Copy() {
  if (running_search_) return;  // as for a save
  const RowRanges ranges = list_->selectedRanges();
  RowTextReader read;
  if (navigation_->showingResults()) {
    // Result rows are the lines of the results.
    read = [lines = &results_](qint64 first, qint64 last, QString& text) {
      const qint64 end = std::min<qint64>(last, static_cast<qint64>(lines->size()) - 1);
      for (qint64 row = first; row <= end; ++row)
        AppendRow(text, lines->line_utf16(static_cast<std::size_t>(row)));
    };
  } else {
    // File rows are copied as the list shows them, read from the file, but
    // whole: a line the list cuts at 64 KiB is copied to its end.
    read = [paths = rows_.paths(), index = rows_.index](qint64 first, qint64 last,
                                                        QString& text) {
      for (const std::u16string& row :
           marvetta::ReadRows(paths, index, first, last, marvetta::LongLines::kWhole))
        AppendRow(text, row);
    };
  }
  try {
    output_->Copy(ranges, std::move(read));
  } catch (const marvetta::IndexOutdated&) {
    follower_->RecountSoon();  // the file changed under its index: count it again
    throw;
  }
}

qint64 LogSession::LineOfRow(qint64 row) const {
  if (!navigation_->showingResults()) return row;
  if (row < 0 || static_cast<quint64>(row) >= results_.size()) return -1;
  return results_.file_line(static_cast<std::size_t>(row));
}

void LogSession::ToggleMarks() {
  std::vector<marvetta::LineMarks::Range> lines;
  for (const auto& [first, last] : list_->selectedRanges()) {
    if (!navigation_->showingResults()) {
      lines.emplace_back(first, last);
      continue;
    }
    for (qint64 row = first; row <= last; ++row)
      if (const qint64 line = LineOfRow(row); line >= 0) lines.emplace_back(line, line);
  }
  // Sorted and joined, as a selection of the log's rows is.
  std::sort(lines.begin(), lines.end());
  std::vector<marvetta::LineMarks::Range> joined;
  for (const auto& range : lines) {
    if (!joined.empty() && range.first <= joined.back().second + 1)
      joined.back().second = std::max(joined.back().second, range.second);
    else
      joined.push_back(range);
  }
  marks_->Toggle(joined);
}

void LogSession::ToggleMarkOfRow(qint64 row) {
  if (const qint64 line = LineOfRow(row); line >= 0) marks_->Toggle({{line, line}});
}

void LogSession::GoToMark(bool forward) {
  const qint64 current = list_->currentRow();
  if (!navigation_->showingResults()) {
    const qint64 from = current >= 0 ? current : (forward ? -1 : rows_.index.line_count());
    const std::optional<qint64> line = forward ? marks_->Next(from) : marks_->Previous(from);
    if (line && *line < list_->rowCount()) list_->showRowCentred(*line);
    return;
  }
  const qint64 rows = list_->rowCount();
  const qint64 from = current >= 0 ? current : (forward ? -1 : rows);
  for (qint64 step = 1; step <= rows; ++step) {
    const qint64 row = ((from + (forward ? step : -step)) % rows + rows) % rows;
    const qint64 line = LineOfRow(row);
    if (line >= 0 && marks_->IsMarked(line)) return list_->showRowCentred(row);
  }
}

void LogSession::ShowMarkedLines() {
  if (rows_.path.isEmpty()) return;
  output_->Abandon();
  AbandonSearch();
  AbandonKeep();
  live_->Stop();
  navigation_->SearchStarted(QString(), false, false);
  results_.clear();
  results_file_ = {};
  try {
    results_file_ = marvetta::VersionOf(marvetta::OpenLog(rows_.paths()));
  } catch (const std::exception&) {
    // The lines cannot be read now: none show.
  }
  for (const auto& [first, last] : marks_->marks().ranges()) {
    // Read in pieces, each from its checkpoint.
    for (qint64 from = first; from <= last; from += 1000) {
      const qint64 to = std::min<qint64>(last, from + 999);
      std::vector<std::u16string> texts;
      try {
        texts = rows_.Read(from, to);
      } catch (const std::exception&) {
        break;
      }
      for (std::size_t i = 0; i < texts.size(); ++i)
        results_.append(texts[i], from + static_cast<qint64>(i));
    }
  }
  list_->changeRowCount(static_cast<qint64>(results_.size()));
  navigation_->SearchEnded();
  status_.setText(0,
                  QStringLiteral("Marked: ") + FormatCount(static_cast<qint64>(results_.size())));
}

void LogSession::StopWork() {
  StopSearch();
  StopLoad();
  output_->Stop();
}
