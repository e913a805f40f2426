// Working through a log: line numbers beside the rows, from a result to its
// place in the file and back, find next and previous, go to line, the
// window's keys, the folder the dialogs start in, and the recent files.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>
#include <memory>

#include "app/common/messagebox.h"
#include "app/mainwindow/localeformat.h"
#include "app/mainwindow/logfollower.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/stepjob.h"
#include "app/services/settingsstore.h"
#include "core/search/findnext.h"
#include "core/search/occurrences.h"
#include "core/search/regex.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kLineNumbers = QStringLiteral("LineNumbers");
constexpr int kRecentFiles = 10;

// "RecentFile1" (the most recent) to "RecentFile10".
QString RecentFileKey(int i) { return QStringLiteral("RecentFile%1").arg(i + 1); }

}  // namespace

void TAppForm::SetupNavigation() {
  auto add = [this](const char* name, const QString& caption, const QKeySequence& key) {
    QAction* action = View1->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
  };
  LineNumbers1 = add("LineNumbers1", QStringLiteral("Line Numbers"), {});
  LineNumbers1->setCheckable(true);
  LineNumbers1->setChecked(TSettingsStore().ReadInteger(kSettings, kLineNumbers, 1) != 0);
  View1->addSeparator();
  SearchResults1 = add("SearchResults1", QStringLiteral("Search Results"), {});
  WholeFile1 = add("WholeFile1", QStringLiteral("Whole File"), {});
  for (QAction* item : {SearchResults1, WholeFile1}) item->setCheckable(true);
  View1->addSeparator();
  FindNext1 = add("FindNext1", QStringLiteral("Find Next"), QKeySequence(Qt::Key_F3));
  FindPrevious1 =
      add("FindPrevious1", QStringLiteral("Find Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  GoToLine1 = add("GoToLine1", QStringLiteral("Go to Line..."), QKeySequence(Qt::CTRL | Qt::Key_G));

  connect(LineNumbers1, &QAction::triggered, this, Guarded([this] { LineNumbers1Click(); }));
  connect(SearchResults1, &QAction::triggered, this, Guarded([this] { GoBack(); }));
  connect(WholeFile1, &QAction::triggered, this, Guarded([this] { GoForward(); }));
  connect(FindNext1, &QAction::triggered, this, Guarded([this] { FindNext1Click(); }));
  connect(FindPrevious1, &QAction::triggered, this, Guarded([this] { FindPrevious1Click(); }));
  connect(GoToLine1, &QAction::triggered, this, Guarded([this] { GoToLine1Click(); }));
  connect(ListView1, &LogView::rowActivated, this,
          [this](qint64 row) { Guarded([this, row] { ListView1Activated(row); })(); });

  // Recent files, under "Select Log File...".
  RecentFiles1 = new QMenu(QStringLiteral("Recent Files"), File1);
  RecentFiles1->setObjectName(QStringLiteral("RecentFiles1"));
  File1->insertMenu(File1->actions().value(1), RecentFiles1);
  connect(RecentFiles1, &QMenu::aboutToShow, this, [this] { FillRecentFilesMenu(); });
  FillRecentFilesMenu();

  // Keys of their own, beside the menus' shortcuts. The menu titles keep
  // their captions, so Alt and a letter open them here.
  SelectLogFile1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  auto key = [this](const QKeySequence& sequence, QWidget* owner, auto handler) {
    auto* shortcut = new QShortcut(sequence, owner);
    shortcut->setContext(owner == this ? Qt::WindowShortcut : Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, Guarded(handler));
    return shortcut;
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] {
    Edit1->setFocus(Qt::ShortcutFocusReason);
    Edit1->selectAll();
  });
  key(QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { BitBtn4Click(); });
  key(QKeySequence::Copy, ListView1, [this] { Copy1Click(); });
  key(QKeySequence(Qt::Key_Backspace), ListView1, [this] { GoBack(); });
  key(QKeySequence(Qt::ALT | Qt::Key_Left), this, [this] { GoBack(); });
  key(QKeySequence(Qt::ALT | Qt::Key_Right), this, [this] { GoForward(); });
  const std::pair<Qt::Key, QMenu*> menus[] = {
      {Qt::Key_F, File1}, {Qt::Key_E, Encoding1}, {Qt::Key_V, View1}, {Qt::Key_H, Help1}};
  for (const auto& [letter, menu] : menus)
    key(QKeySequence(Qt::ALT | letter), this,
        [this, menu = menu] { menuBar()->setActiveAction(menu->menuAction()); });
  key(QKeySequence(Qt::Key_F10), this, [this] { menuBar()->setActiveAction(File1->menuAction()); });

  ListView1->setGutterOn(LineNumbers1->isChecked());
  ListView1->setLineNumberProvider([this](qint64 row) {
    return (ShowingResults ? ResultLines.file_line(static_cast<std::size_t>(row)) : row) + 1;
  });
  UpdateViewItems();
}

// ---- the hooks ----

void TAppForm::FileOpening() {
  AbandonStep();
  ListView1->setHighlighter({});
  ListView1->setWidestLineNumber(0);
  ResultsKept = false;
  FileRowsVisited = false;
  ListView1->setPlaceholderText(QString());
  UpdateViewItems();
}

void TAppForm::SearchStarted(const QString& text, bool case_sensitive, bool pattern) {
  // The last search's text, or its pattern's matches, are marked wherever
  // they show.
  if (pattern) {
    // The search compiled the same pattern already.
    auto regex = std::make_shared<marvetta::Regex>(text.toStdU16String(), case_sensitive);
    auto matcher = std::make_shared<marvetta::RegexMatcher>(*regex);
    ListView1->setHighlighter([regex, matcher](const QString& row,
                                               const marvetta::Deadline& deadline) {
      return matcher->FindAll(std::u16string_view(reinterpret_cast<const char16_t*>(row.utf16()),
                                                  static_cast<std::size_t>(row.size())),
                              deadline);
    });
  } else if (text.isEmpty()) {
    ListView1->setHighlighter({});
  } else {
    ListView1->setHighlighter([needle = text.toStdU16String(), case_sensitive](
                                  const QString& row, const marvetta::Deadline& deadline) {
      return marvetta::FindOccurrences(
          std::u16string_view(reinterpret_cast<const char16_t*>(row.utf16()),
                              static_cast<std::size_t>(row.size())),
          needle, case_sensitive, deadline);
    });
  }
  // No line found can have a number past the file's last.
  ListView1->setWidestLineNumber(LogIndex.line_count());
  ResultsKept = true;
  FileRowsVisited = false;
  SearchedText = text;
  ResultsPlaceholder.clear();
  ListView1->setPlaceholderText(QString());
  UpdateViewItems();
}

void TAppForm::SearchEnded() {
  if (ResultLines.empty())
    ResultsPlaceholder = SearchedText.isEmpty()
                             ? QStringLiteral("No lines")
                             : QStringLiteral("No lines contain \"%1\"").arg(SearchedText);
  if (ShowingResults) ListView1->setPlaceholderText(ResultsPlaceholder);
}

// ---- line numbers ----

void TAppForm::LineNumbers1Click() {
  ListView1->setGutterOn(LineNumbers1->isChecked());
  TSettingsStore().WriteInteger(kSettings, kLineNumbers, LineNumbers1->isChecked() ? 1 : 0);
}

// ---- results and the file's rows ----

void TAppForm::ShowFileRows() {
  ShowingResults = false;
  ListView1->setPlaceholderText(QString());
  ListView1->setRowCount(FileRowCount());
  UpdateViewItems();
}

void TAppForm::ShowResultRows() {
  ShowingResults = true;
  ListView1->setPlaceholderText(ResultsPlaceholder);
  ListView1->setRowCount(static_cast<qint64>(ResultLines.size()));
  UpdateViewItems();
}

void TAppForm::UpdateViewItems() {
  const bool file = !LogFileName.isEmpty() && !ShowingResults;
  SearchResults1->setEnabled(ResultsKept);
  SearchResults1->setChecked(ShowingResults && ResultsKept);
  WholeFile1->setEnabled(ResultsKept || file);
  WholeFile1->setChecked(file);
}

void TAppForm::ListView1Activated(qint64 row) {
  if (!ShowingResults || row < 0 || static_cast<quint64>(row) >= ResultLines.size()) return;
  // The line numbers are those of the log searched, not of another one at
  // its path now.
  if (!marvetta::VersionHolds(LogFileName.toStdString(), ResultsFile))
    return ShowMessageBox(QMessageBox::Information, QApplication::applicationName(),
                          QStringLiteral("The log file changed since this search; search again "
                                         "to go to its lines."));
  ResultsPlace = ListView1->place();
  const qint64 line = ResultLines.file_line(static_cast<std::size_t>(row));
  ShowFileRows();
  ListView1->showRowCentred(std::min<qint64>(line, ListView1->rowCount() - 1));
  FileRowsVisited = true;
}

void TAppForm::GoBack() {
  if (ShowingResults || !ResultsKept) {
    UpdateViewItems();  // a click on the checked item leaves it checked
    return;
  }
  FilePlace = ListView1->place();
  FileRowsVisited = true;
  ShowResultRows();
  ListView1->setPlace(ResultsPlace);
}

void TAppForm::GoForward() {
  if (!ShowingResults || LogFileName.isEmpty()) {
    UpdateViewItems();  // a click on the checked item leaves it checked
    return;
  }
  ResultsPlace = ListView1->place();
  ShowFileRows();
  if (FileRowsVisited) ListView1->setPlace(FilePlace);
  FileRowsVisited = true;
  Follower->ShowEndIfFollowing();
}

// ---- find next and previous ----

void TAppForm::FindNext1Click() { Step(true); }
void TAppForm::FindPrevious1Click() { Step(false); }

void TAppForm::Step(bool forward) {
  const qint64 rows = ListView1->rowCount();
  if (rows == 0) return;
  const qint64 current = ListView1->currentRow();
  if (ShowingResults) {
    // Every result holds the text: the next result is the next row.
    const qint64 from = current < 0 ? (forward ? -1 : rows) : current;
    ListView1->showRowCentred(((forward ? from + 1 : from - 1) % rows + rows) % rows);
    return;
  }
  if (RunningStep) return;  // one step at a time; a key held down is not queued
  // With no current row the first (last) line that holds the text is
  // wanted: step from the other end, which wraps onto it.
  StepJob::Request request;
  request.path = LogFileName.toStdString();
  request.index = LogIndex;
  request.from_line = current >= 0 ? current : (forward ? LogIndex.line_count() - 1 : 0);
  request.direction =
      forward ? marvetta::StepDirection::kForward : marvetta::StepDirection::kBackward;
  request.text = Edit1->text().toStdU16String();
  request.case_sensitive = CheckBox1->isChecked();
  // A pattern that does not compile is told at once, as the search tells it.
  if (RegexBox->isChecked())
    request.pattern = std::make_shared<const marvetta::Regex>(request.text, request.case_sensitive);
  request.encoding = ChosenEncoding();
  auto* job = new StepJob(std::move(request), this);
  RunningStep = job;
  QApplication::setOverrideCursor(Qt::BusyCursor);
  job->onFinished = [this, job, forward, current](const StepJob::End& end) {
    job->deleteLater();
    if (job != RunningStep) return;  // dropped: another file, or the results shown
    AbandonStep();
    if (ShowingResults) return;  // the results came meanwhile: the step is void
    if (!end.error.empty()) return ShowErrorBox(QString::fromStdString(end.error));
    const qint64 rows = ListView1->rowCount();
    QString message;
    if (!end.step)
      message = QStringLiteral("Not found");
    else if (end.step->wrapped && current >= 0)
      message =
          forward ? QStringLiteral("Wrapped to the top") : QStringLiteral("Wrapped to the end");
    if (end.step && rows > 0) ListView1->showRowCentred(std::min<qint64>(end.step->line, rows - 1));
    // Panel 0 says how the step went, and forgets it on the next one.
    if (!message.isEmpty() || StatusPanel[0]->text() == StepMessage)
      StatusPanel[0]->setText(message);
    StepMessage = message;
  };
  job->Start();
}

void TAppForm::AbandonStep() {
  if (!RunningStep) return;
  RunningStep = nullptr;  // it runs out unseen and deletes itself
  QApplication::restoreOverrideCursor();
}

// ---- go to line ----

void TAppForm::GoToLine1Click() {
  if (LogFileName.isEmpty() || LogIndex.line_count() == 0) return;
  const qint64 last = FileRowCount();
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(this, QStringLiteral("Go to Line"),
                            QStringLiteral("Line number (1 to %1):").arg(FormatCount(last)),
                            QLineEdit::Normal, QString(), &accepted);
  if (!accepted) return;
  bool number = false;
  const qint64 line = answer.trimmed().toLongLong(&number);
  if (!number) {
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Go to Line"),
                   QStringLiteral("\"%1\" is not a line number.").arg(answer));
    return;
  }
  if (ShowingResults) {
    ResultsPlace = ListView1->place();
    ShowFileRows();
  }
  FileRowsVisited = true;
  ListView1->showRowCentred(std::clamp<qint64>(line, 1, last) - 1);
}

// ---- dialogs and recent files ----

QString TAppForm::DialogFolder() const {
  const QString log = LogFileName.isEmpty() ? RecentFiles().value(0) : LogFileName;
  return log.isEmpty() ? QString() : QFileInfo(log).absolutePath();
}

QStringList TAppForm::RecentFiles() const {
  QStringList files;
  TSettingsStore settings;
  for (int i = 0; i < kRecentFiles; ++i) {
    const QString path = settings.ReadString(kSettings, RecentFileKey(i));
    if (!path.isEmpty()) files << path;
  }
  return files;
}

void TAppForm::RememberRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  const QString full = QFileInfo(path).absoluteFilePath();
  files.removeAll(full);
  files.prepend(full);
  // Written through once: each write through waits for the disk.
  QList<TSettingsStore::Entry> entries;
  for (int i = 0; i < kRecentFiles; ++i) entries.append({RecentFileKey(i), files.value(i)});
  try {
    TSettingsStore().WriteStrings(kSettings, entries);
  } catch (const std::exception&) {
    // The list is a convenience: a log that opened is not spoiled by it.
  }
  FillRecentFilesMenu();
}

void TAppForm::FillRecentFilesMenu() {
  RecentFiles1->clear();
  const QStringList files = RecentFiles();
  for (const QString& path : files) {
    QAction* item = RecentFiles1->addAction(path);
    // A file that is gone stays listed, greyed.
    item->setEnabled(QFileInfo(path).isFile());
    connect(item, &QAction::triggered, this, Guarded([this, path] { DosyaAc(path); }));
  }
  RecentFiles1->setEnabled(!files.isEmpty());
}
