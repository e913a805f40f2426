// Opening a log file and feeding the list with its rows.
#include <QApplication>
#include <QFileInfo>
#include <chrono>
#include <utility>

#include "app/common/busycursor.h"
#include "app/common/messagebox.h"
#include "app/mainwindow/loadjob.h"
#include "app/mainwindow/localeformat.h"
#include "app/mainwindow/logfollower.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

namespace {

// The most rows the list is given; lines past it are counted, not shown.
constexpr qint64 kMaxShownRows = 100'000'000;

// Files up to this size are counted at once, in a few milliseconds; larger
// ones on a thread beside the window (LoadJob).
constexpr std::uint64_t kCountAtOnceBytes = std::uint64_t{4} << 20;

}  // namespace

void TAppForm::SetupBrowsing() {
  ListView1->setRowTextProvider([this](qint64 row) { return ListView1Data(row); });
  ListView1->setRangeHint([this](qint64 first, qint64 last) { ListView1DataHint(first, last); });
  Follower = new LogFollower(this);
}

void TAppForm::DosyaAc(const QString& str) {
  // Nothing of the old file's work may show on this one.
  AbandonOutput();
  AbandonSearch();
  AbandonLoad();
  // The last results stay (Save Results): what an ended search placed in
  // the old file is kept.
  if (!RunningKeep && ResultLines.has_places()) StartKeep();
  FileOpening();
  Follower->Stop();
  ShowingResults = false;
  RowCache.Reset(0);
  LogIndex = marvetta::LineIndex();
  LogFileName = str;
  Label1->setText(str);
  ListView1->setRowCount(0);
  StatusPanel[0]->setText(QStringLiteral("Loading..."));
  StatusPanel[1]->clear();
  StatusPanel[2]->clear();

  const auto start = std::chrono::steady_clock::now();
  try {
    marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(LogFileName.toStdString());
    // Decided here, so the count beside the window reads nothing for it.
    marvetta::IndexOptions options;
    options.encoding = std::exchange(RowsAskedIn, std::nullopt);
    if (!options.encoding) {
      options.encoding = marvetta::EncodingOfFile(marvetta::ReadsOf(file));
      CheckEncodingOfMark(*options.encoding);
    }
    if (file.Size() > kCountAtOnceBytes) return StartLoadJob(std::move(file), start, options);
    // Paint the emptied list and "Loading..." before the count holds the
    // thread. Input waits: a click now must not start another load inside
    // this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    BusyCursor busy;
    ShowCountedRows(marvetta::BuildLineIndex(file, options));
  } catch (...) {
    StatusPanel[0]->clear();
    throw;
  }
  ShowLoadEnd(start, false);
}

void TAppForm::ShowCountedRows(const marvetta::LineIndex& index) {
  const qint64 before = LogIndex.line_count();
  LogIndex = index;
  const qint64 count = LogIndex.line_count();
  if (before == 0) {
    RowCache.Reset(static_cast<std::size_t>(std::min(count, kFirstFillRows)));
    RowCache.Fill(OkuBFS(LogFileName, 0, kFirstFillRows - 1));
  } else {
    RowCache.Forget(before - 1);  // the last row counted may have been cut short
    RowCache.Grow(static_cast<std::size_t>(std::min(count, kFirstFillRows)));
  }
  if (ShowingResults) return;  // a search's rows are shown meanwhile
  // More rows: where the user is and what is selected stay.
  if (before == 0)
    ListView1->setRowCount(ShownRows(count));
  else
    ListView1->changeRowCount(ShownRows(count));
}

void TAppForm::ShowLoadEnd(std::chrono::steady_clock::time_point start, bool stopped) {
  StatusPanel[0]->clear();
  ShowLineCount(LogIndex.line_count());
  if (stopped)
    StatusPanel[1]->setText(StatusPanel[1]->text() + QStringLiteral(" (partial: stopped)"));
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  StatusPanel[2]->setText(QStringLiteral("Elapsed Load Time: ") + FormatElapsed(elapsed.count()) +
                          QStringLiteral(" sec"));
  RememberRecentFile(LogFileName);
  // A count stopped part way is left as it is: following the file would
  // count the rest.
  if (!stopped) Follower->Start();
}

qint64 TAppForm::ExpectedLineCount(const marvetta::LineIndex& so_far, std::uint64_t size) {
  if (so_far.byte_count() == 0) return so_far.line_count();
  // The lines so far, at their length so far, over the whole file, with a
  // quarter more for the lines to come being shorter.
  const double per_byte =
      static_cast<double>(so_far.line_count()) / static_cast<double>(so_far.byte_count());
  const double expected = per_byte * static_cast<double>(size) * 1.25;
  return std::max<qint64>(so_far.line_count(), static_cast<qint64>(std::min(expected, 1e18)));
}

qint64 TAppForm::FileRowCount() const {
  return std::min<qint64>(LogIndex.line_count(), kMaxShownRows);
}

void TAppForm::OpenFromCommandLine(const QString& path) {
  Guarded([this, &path] { DosyaAc(QFileInfo(path).absoluteFilePath()); })();
}

void TAppForm::StartLoadJob(marvetta::platform::ReadOnlyFile file,
                            std::chrono::steady_clock::time_point start,
                            const marvetta::IndexOptions& options) {
  const std::uint64_t size = file.Size();
  auto* job = new LoadJob(std::move(file), options, this);
  const quint64 generation = ++LoadGeneration;
  RunningLoad = job;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Each arrival first asks whether its load is still the one shown.
  job->onCounted = [this, generation, size](const marvetta::LineIndex& so_far) {
    if (generation != LoadGeneration) return;
    ListView1->setWidestLineNumber(ExpectedLineCount(so_far, size));
    ShowCountedRows(so_far);
  };
  job->onProgress = [this, generation](int percent) {
    if (generation == LoadGeneration)
      StatusPanel[0]->setText(QStringLiteral("Loading... %1%").arg(percent));
  };
  job->onFinished = [this, generation, job, start](const LoadJob::End& end) {
    job->deleteLater();
    if (generation != LoadGeneration) return;
    AbandonLoad();  // over: the cursor goes back
    ShowCountedRows(end.index);
    ShowLoadEnd(start, end.stopped);
  };
  job->Start();
}

void TAppForm::StopLoad() {
  if (RunningLoad) RunningLoad->Stop();
}

void TAppForm::AbandonLoad() {
  if (!RunningLoad) return;
  RunningLoad->Stop();  // it ends soon, unseen, and deletes itself
  RunningLoad = nullptr;
  ++LoadGeneration;
  QApplication::restoreOverrideCursor();
}

qint64 TAppForm::ShownRows(qint64 count) { return std::min(count, kMaxShownRows); }

void TAppForm::ShowLineCount(qint64 count) {
  QString text = QStringLiteral("Lines: ") + FormatCount(count);
  if (count > kMaxShownRows)
    text += QStringLiteral(" (") + FormatCount(kMaxShownRows) + QStringLiteral(" shown)");
  StatusPanel[1]->setText(text);
}

QString TAppForm::ListView1Data(qint64 row) const {
  if (ShowingResults) return ResultRowText(row);
  const std::u16string* text = RowCache.Find(row);
  return text ? QString::fromStdU16String(*text) : QString();
}

void TAppForm::ListView1DataHint(qint64 StartIndex, qint64 EndIndex) {
  if (!ShowingResults) MyListCacheEkle(StartIndex, EndIndex);
}

void TAppForm::MyListCacheEkle(qint64 StartIndex, qint64 EndIndex) {
  const bool missed = RowCache.Ensure(StartIndex, EndIndex, [this](qint64 first, qint64 last) {
    return OkuBFS(LogFileName, first, last);
  });
  if (missed) StatusPanel[0]->clear();
}

std::vector<std::u16string> TAppForm::OkuBFS(const QString& dosyaadi, qint64 basla,
                                             qint64 bitir) const {
  try {
    return marvetta::ReadRows(dosyaadi.toStdString(), LogIndex, basla, bitir);
  } catch (const marvetta::IndexOutdated&) {
    Follower->RecountSoon();  // the file changed under its index: count it again
    throw;
  }
}
