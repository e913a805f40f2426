// Opening a log file and feeding the list with its rows.
#include <QApplication>
#include <chrono>

#include "app/mainwindow/localeformat.h"
#include "app/mainwindow/logfollower.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "core/browse/logfile.h"
#include "core/browse/rangereader.h"

namespace {

// The most rows the list is given; lines past it are counted, not shown.
constexpr qint64 kMaxShownRows = 100'000'000;

// The busy cursor for as long as it lives, whatever way the work ends.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

void TAppForm::SetupBrowsing() {
  ListView1->setRowTextProvider([this](qint64 row) { return ListView1Data(row); });
  ListView1->setRangeHint([this](qint64 first, qint64 last) { ListView1DataHint(first, last); });
  Follower = new LogFollower(this);
}

void TAppForm::DosyaAc(const QString& str) {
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
  // Paint the emptied list and "Loading..." before the pass holds the
  // thread. Input waits: a click now must not start another load inside
  // this one.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  BusyCursor busy;
  const auto start = std::chrono::steady_clock::now();
  try {
    {
      marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(LogFileName.toStdString());
      LogIndex = marvetta::BuildLineIndex(file);
    }
    const qint64 count = LogIndex.line_count();
    RowCache.Reset(static_cast<std::size_t>(std::min(count, kFirstFillRows)));
    RowCache.Fill(OkuBFS(LogFileName, 0, kFirstFillRows - 1));
    StatusPanel[0]->clear();
    ShowLineCount(count);
    ListView1->setRowCount(ShownRows(count));
  } catch (...) {
    StatusPanel[0]->clear();
    throw;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  StatusPanel[2]->setText(QStringLiteral("Elapsed Load Time: ") + FormatElapsed(elapsed.count()) +
                          QStringLiteral(" sec"));
  Follower->Start();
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
    Follower->CheckSoon();  // the file changed under its index: index it again
    throw;
  }
}
