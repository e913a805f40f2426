// The encoding choice and the line search.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <chrono>
#include <optional>

#include "app/common/messagebox.h"
#include "app/mainwindow/keepjob.h"
#include "app/mainwindow/localeformat.h"
#include "app/mainwindow/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/searchjob.h"
#include "core/browse/logfile.h"
#include "core/search/longline.h"
#include "core/search/search.h"

namespace {

// Empty once every leading and trailing character at or below U+0020 is
// removed.
bool IsBlank(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 0x20) return false;
  return true;
}

}  // namespace

void TAppForm::SetupSearch() {
  const std::pair<QAction*, void (TAppForm::*)()> items[] = {
      {Default1, &TAppForm::Default1Click}, {ANSI1, &TAppForm::ANSI1Click},
      {ASCII1, &TAppForm::ASCII1Click},     {UTF71, &TAppForm::UTF71Click},
      {UTF81, &TAppForm::UTF81Click},       {BigEndianUnicode1, &TAppForm::BigEndianUnicode1Click},
      {Unicode1, &TAppForm::Unicode1Click},
  };
  for (const auto& [item, handler] : items)
    connect(item, &QAction::triggered, this, Guarded([this, h = handler] { (this->*h)(); }));
  // Enter (and keypad Enter) in Edit1 does what a click does: search, or
  // stop the search under way.
  connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { BitBtn2Click(); }));
  // Escape stops the work under way.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] {
    StopSearch();
    StopLoad();
    StopOutput();
  });
}

// ---- the Encoding menu ----

void TAppForm::MarkEncodingItem(QAction* item) {
  for (QAction* each : {Default1, ANSI1, ASCII1, UTF71, UTF81, BigEndianUnicode1, Unicode1})
    each->setChecked(each == item);
}

void TAppForm::CheckEncodingItem(QAction* item) {
  MarkEncodingItem(item);
  RowsFollowEncoding(item);
}

void TAppForm::Default1Click() { CheckEncodingItem(Default1); }
void TAppForm::ANSI1Click() { CheckEncodingItem(ANSI1); }
void TAppForm::ASCII1Click() { CheckEncodingItem(ASCII1); }
void TAppForm::UTF71Click() { CheckEncodingItem(UTF71); }
void TAppForm::UTF81Click() { CheckEncodingItem(UTF81); }
void TAppForm::BigEndianUnicode1Click() { CheckEncodingItem(BigEndianUnicode1); }
void TAppForm::Unicode1Click() { CheckEncodingItem(Unicode1); }

marvetta::Encoding TAppForm::ChosenEncoding() const {
  using marvetta::Encoding;
  const std::pair<QAction*, Encoding> order[] = {
      {ANSI1, Encoding::Ansi},
      {ASCII1, Encoding::Ascii},
      {UTF71, Encoding::Utf7},
      {UTF81, Encoding::Utf8},
      {BigEndianUnicode1, Encoding::Utf16BE},
      {Unicode1, Encoding::Utf16LE},
  };
  for (const auto& [item, encoding] : order)
    if (item->isChecked()) return encoding;
  return Encoding::Default;
}

// ---- the search ----

QString TAppForm::ResultRowText(qint64 row) const {
  if (row < 0 || static_cast<quint64>(row) >= ResultLines.size()) return QString();
  return QString::fromStdU16String(ResultLines.line_utf16(static_cast<std::size_t>(row)));
}

void TAppForm::BitBtn2Click() {
  if (RunningSearch) return StopSearch();
  if (IsBlank(LogFileName)) {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                   QStringLiteral("No log file selected!"));
    return;
  }
  // A pattern that does not compile is reported before anything changes.
  SearchJob::Request request;
  if (RegexBox->isChecked())
    request.pattern.emplace(Edit1->text().toStdU16String(), CheckBox1->isChecked());
  // The file is opened once, before anything changes, and that open file
  // is searched: a file that cannot be opened (or that vanishes later)
  // leaves the list and the last results as they were. As for a load, only
  // a regular file is searched: a device such as /dev/zero would never end.
  marvetta::platform::ReadOnlyFile file = marvetta::OpenLogFile(LogFileName.toStdString());
  const marvetta::FileVersion searched = marvetta::VersionOf(file);
  request.encoding = ChosenEncoding();
  AbandonOutput();  // a save or copy may be reading the lines about to go
  AbandonKeep();
  ListView1->setRowCount(0);
  ShowingResults = true;
  ResultLines.clear();
  ResultsFile = searched;
  request.text = Edit1->text().toStdU16String();
  request.case_sensitive = CheckBox1->isChecked();
  SearchStarted(Edit1->text(), request.case_sensitive, request.pattern.has_value());
  StatusPanel[0]->setText(QStringLiteral("Searching..."));
  StartSearchJob(++SearchGeneration, new SearchJob(std::move(file), std::move(request), this));
}

void TAppForm::StartSearchJob(quint64 generation, SearchJob* job) {
  RunningSearch = job;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  BitBtn2->setText(QStringLiteral("Stop"));
  // The lines are not all found yet: nothing saves or copies a part of
  // them as if it were the whole. When the search ends, stopped or not,
  // Save Results and Copy are on again.
  BitBtn4->setEnabled(false);
  Copy1->setEnabled(false);
  // Each arrival first asks whether its search is still the one shown.
  job->onLines = [this, generation](marvetta::ResultStore&& lines) {
    if (generation != SearchGeneration) return;
    ResultLines.append_all(std::move(lines));
    // The file's rows may be shown meanwhile (a result was gone to). Rows
    // join those shown, which keep their place, selection and current row.
    if (ShowingResults) ListView1->changeRowCount(static_cast<qint64>(ResultLines.size()));
  };
  job->onRestart = [this, generation] {
    if (generation != SearchGeneration) return;
    ResultLines.clear();
    if (ShowingResults) ListView1->setRowCount(0);
  };
  job->onProgress = [this, generation](int percent) {
    if (generation != SearchGeneration) return;
    StatusPanel[0]->setText(QStringLiteral("Searching... %1%").arg(percent));
  };
  job->onFinished = [this, generation, job](const SearchJob::End& end) {
    job->deleteLater();
    if (generation != SearchGeneration) return;
    EndSearch(generation, job);
    SearchEnded();
    if (!end.error.isEmpty()) return ShowErrorBox(end.error);
    StatusPanel[0]->setText(QStringLiteral("Found: ") +
                            FormatCount(static_cast<qint64>(ResultLines.size())) +
                            (end.stopped ? QStringLiteral(" (stopped)") : QString()));
    StatusPanel[2]->setText(QStringLiteral("Elapsed Search Time: ") + FormatElapsed(end.seconds) +
                            QStringLiteral(" sec"));
    if (end.read_failed)
      ShowMessageBox(QMessageBox::Warning, QStringLiteral("WARNING"),
                     QStringLiteral("Encoding mismatch!"));
    // Renamed or removed meanwhile, the log was read whole through the
    // file opened; rewritten, what was found may mix old and new lines.
    const bool changed = marvetta::RewrittenSince(LogFileName.toStdString(), ResultsFile);
    if (changed)
      ShowMessageBox(QMessageBox::Warning, QStringLiteral("WARNING"),
                     QStringLiteral("The log file changed during the search; search again for "
                                    "exact results."));
    if (end.limit_hits > 0) {
      const QString count = FormatCount(static_cast<qint64>(end.limit_hits));
      ShowMessageBox(
          QMessageBox::Warning, QStringLiteral("WARNING"),
          QString::fromStdString(marvetta::LimitHitsMessage(end.limit_hits, count.toStdString())));
    }
    if (end.long_lines > 0) {
      const QString count = FormatCount(static_cast<qint64>(end.long_lines));
      ShowMessageBox(
          QMessageBox::Warning, QStringLiteral("WARNING"),
          QString::fromStdString(marvetta::LongLinesMessage(end.long_lines, count.toStdString())));
    }
    if (!end.read_failed && end.limit_hits == 0 && end.long_lines == 0 && !changed)
      QApplication::beep();
    if (ResultLines.has_places()) StartKeep();
  };
  job->Start();
}

void TAppForm::StartKeep() {
  auto* job = new KeepJob(ResultLines, this);
  RunningKeep = job;
  job->onFinished = [this, job](const KeepJob::End& end) {
    job->deleteLater();
    RunningKeep = nullptr;
    if (end.lost > 0 && !end.stopped)
      ShowMessageBox(QMessageBox::Warning, QStringLiteral("WARNING"),
                     QStringLiteral("The log file changed before %1 of the lines found could be "
                                    "kept; they show empty.")
                         .arg(FormatCount(static_cast<qint64>(end.lost))));
  };
  job->Start();
}

void TAppForm::AbandonKeep() {
  if (RunningKeep) RunningKeep->Finish();  // its end runs now, as a stop
}

void TAppForm::EndSearch(quint64 generation, SearchJob* job) {
  if (generation != SearchGeneration || job != RunningSearch) return;
  RunningSearch = nullptr;
  QApplication::restoreOverrideCursor();
  BitBtn2->setText(QStringLiteral("Search"));
  BitBtn4->setEnabled(true);
  Copy1->setEnabled(true);
}

void TAppForm::StopSearch() {
  if (RunningSearch) RunningSearch->Stop();
}

void TAppForm::AbandonSearch() {
  if (!RunningSearch) return;
  RunningSearch->Stop();  // it ends soon, unseen, and deletes itself
  EndSearch(SearchGeneration, RunningSearch);
  ++SearchGeneration;
}
