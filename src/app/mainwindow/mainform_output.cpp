// "Save Results..." and "Copy". A few lines are written or copied at once;
// many on a thread beside the window (SaveJob, CopyJob), with the busy
// cursor and their progress in panel 0, and Escape stops them. Either way
// the file and the clipboard get the same text.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/common/busycursor.h"
#include "app/common/messagebox.h"
#include "app/mainwindow/copyjob.h"
#include "app/mainwindow/logfollower.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/savejob.h"
#include "core/browse/rangereader.h"
#include "core/search/resultsfile.h"

namespace {

// Up to these the work takes a few milliseconds and is done at once.
constexpr qint64 kCopyAtOnceRows = 10'000;
constexpr std::uint64_t kSaveAtOnceBytes = std::uint64_t{1} << 20;

void AppendRow(QString& text, const std::u16string& row) {
  text.append(QStringView(row));
  text.append(QStringLiteral("\r\n"));
}

}  // namespace

void TAppForm::SetupOutput() {
  connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
  connect(Copy1, &QAction::triggered, this, Guarded([this] { Copy1Click(); }));
}

void TAppForm::BitBtn4Click() {
  if (RunningSearch) return;  // its lines are not all found yet (the button is off)
  if (const QString folder = DialogFolder(); !folder.isEmpty()) SaveDialog1->setDirectory(folder);
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = SaveDialog1->selectedFiles();
  if (chosen.isEmpty()) return;
  const std::string path = chosen.first().toStdString();
  AbandonOutput();
  if (ResultLines.text_bytes() + 2 * ResultLines.size() <= kSaveAtOnceBytes) {
    BusyCursor busy;
    return marvetta::WriteResultsFile(ResultLines, path);
  }
  // The lines stay as they are while they are written: no search runs
  // meanwhile, none starts before this job is abandoned.
  auto* job = new SaveJob(ResultLines, path, this);
  job->onFinished = [this, job](const SaveJob::End& end) {
    // Stopped, or failed, the chosen file stays as it was; a working file
    // goes with `end`.
    if (EndOutput(job) || end.stopped) return;
    if (!end.error.isEmpty()) return ShowErrorBox(end.error);
    try {
      end.file->Commit();
    } catch (const std::exception& e) {
      ShowErrorBox(QString::fromStdString(e.what()));
    }
  };
  BeginOutput(job, QStringLiteral("Saving..."));
  job->Start();
}

void TAppForm::Copy1Click() {
  if (RunningSearch) return;  // as for a save (Copy is off)
  const RowRanges ranges = ListView1->selectedRanges();
  RowTextReader read;
  if (ShowingResults) {
    // Result rows are the lines of ResultLines.
    read = [lines = &ResultLines](qint64 first, qint64 last, QString& text) {
      const qint64 end = std::min<qint64>(last, static_cast<qint64>(lines->size()) - 1);
      for (qint64 row = first; row <= end; ++row)
        AppendRow(text, lines->line_utf16(static_cast<std::size_t>(row)));
    };
  } else {
    // File rows are copied as the list shows them, read from the file, but
    // whole: a line the list cuts at 64 KiB is copied to its end.
    read = [path = LogFileName.toStdString(), index = LogIndex](qint64 first, qint64 last,
                                                                QString& text) {
      for (const std::u16string& row :
           marvetta::ReadRows(path, index, first, last, marvetta::LongLines::kWhole))
        AppendRow(text, row);
    };
  }
  AbandonOutput();
  if (RowCount(ranges) <= kCopyAtOnceRows) {
    try {
      QGuiApplication::clipboard()->setText(CopyText(ranges, read));
    } catch (const marvetta::IndexOutdated&) {
      Follower->RecountSoon();  // the file changed under its index: count it again
      throw;
    }
    return;
  }
  auto* job = new CopyJob(ranges, std::move(read), this);
  job->onFinished = [this, job](const CopyJob::End& end) {
    if (EndOutput(job) || end.stopped) return;  // the clipboard stays as it was
    if (!end.error.isEmpty()) {
      Follower->CheckSoon();  // the file may have changed under its index
      return ShowErrorBox(end.error);
    }
    QGuiApplication::clipboard()->setText(end.text);
  };
  BeginOutput(job, QStringLiteral("Copying..."));
  job->Start();
}

void TAppForm::BeginOutput(BackgroundJob* job, const QString& caption) {
  RunningOutput = job;
  OutputStopped = false;
  PanelBeforeOutput = StatusPanel[0]->text();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  StatusPanel[0]->setText(caption);
  job->onProgress = [this, caption](int percent) {
    StatusPanel[0]->setText(caption + QStringLiteral(" %1%").arg(percent));
  };
}

bool TAppForm::EndOutput(BackgroundJob* job) {
  job->deleteLater();
  RunningOutput = nullptr;
  QApplication::restoreOverrideCursor();
  StatusPanel[0]->setText(PanelBeforeOutput);
  return OutputStopped;
}

void TAppForm::StopOutput() {
  if (!RunningOutput) return;
  OutputStopped = true;
  RunningOutput->Stop();
}

void TAppForm::AbandonOutput() {
  if (!RunningOutput) return;
  StopOutput();
  RunningOutput->Finish();  // its end runs now, as a stop
}
