// The search row of the main window: the Encoding items, Search, "Save
// Results..." and "Copy".
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <csignal>
#include <memory>
#include <optional>

#include "app/common/app.h"
#include "app/common/localeformat.h"
#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/session/backgroundjob.h"
#include "app/session/loadjob.h"
#include "app/session/liveresults.h"
#include "app/session/outputrunner.h"
#include "app/session/searchjob.h"
#include "core/search/resultsfile.h"
#include "core/search/search.h"
#include "support/modalwatcher.h"
#include "support/readgate.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read>";
  return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Writes `bytes` over the file's own, in place: a file open in the window
// sees them.
void Overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList ShownRows(const TAppForm& form) {
  QStringList rows;
  for (qint64 row = 0; row < form.ListView1->rowCount(); ++row)
    rows << form.Session()->ResultRowText(row);
  return rows;
}

// Clicks Search and waits until the search it started (if any) has ended
// and shown its end.
void SearchAndWait(TAppForm& form) {
  form.BitBtn2->click();
  QTRY_VERIFY(!form.Session()->runningSearch());
}

// Opens `path` and waits until its lines are counted.
void OpenAndWait(TAppForm& form, const QString& path) {
  form.DosyaAc(path);
  QTRY_VERIFY(!form.Session()->runningLoad());
}

// Opens `path` and shows the lines that hold "hit", as a search run to
// its end finds them.
void FindHits(TAppForm& form, const QString& path) {
  OpenAndWait(form, path);
  form.Edit1->setText(QStringLiteral("hit"));
  form.CheckBox1->setChecked(true);
  SearchAndWait(form);
}

// A log of numbered lines, every third holding "hit", of about `bytes`.
QByteArray NumberedLog(int bytes) {
  QByteArray log;
  for (int i = 0; log.size() < bytes; ++i)
    log += "line " + QByteArray::number(i) + (i % 3 == 0 ? " hit\n" : " miss\n");
  return log;
}

// The lines of `path` that hold "hit", as a search run to its end finds them.
QStringList AllHits(const QString& path) {
  const marvetta::SearchOutcome outcome =
      marvetta::SearchLines(path.toStdString(), u"hit", true, marvetta::Encoding::Default);
  QStringList lines;
  for (std::size_t i = 0; i < outcome.lines.size(); ++i)
    lines << QString::fromStdU16String(outcome.lines.line_utf16(i));
  return lines;
}

// Puts `path` into a save dialog as a user would: its folder, and its name
// typed into the name box.
void TypePath(QFileDialog* chooser, const QString& path) {
  chooser->setDirectory(QFileInfo(path).path());
  if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setText(QFileInfo(path).fileName());
}

// Accepts a save dialog with `path` typed in, as a user who pressed Save.
std::function<void(QDialog*)> SaveAs(const QString& path) {
  return [path](QDialog* dialog) {
    auto* chooser = qobject_cast<QFileDialog*>(dialog);
    if (!chooser) return dialog->reject();
    TypePath(chooser, path);
    dialog->accept();  // QFileDialog::accept, through the public base
  };
}

// Accepts a save dialog with a path the dialog itself would not offer (a
// missing folder, a device): only the save's own checks stand in the way.
std::function<void(QDialog*)> ForceSaveAs(const QString& path) {
  return [path](QDialog* dialog) {
    auto* chooser = qobject_cast<QFileDialog*>(dialog);
    if (!chooser) return dialog->reject();
    if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(path);  // a full path typed into the name box
    dialog->done(QDialog::Accepted);
  };
}

// The names in `folder`, to show that a save left no working file.
QStringList NamesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Lets the reads of the work beside the window through one at a time,
// each once the one before has passed, until `done` holds; later reads are
// held back.
template <typename Done>
bool AllowReadsUntil(ReadGate& gate, Done done) {
  QDeadlineTimer deadline(30'000);
  int allowed = 0;
  while (!done() && !deadline.hasExpired()) {
    if (gate.waiting() > 0 && gate.passed() >= allowed) {
      gate.Allow(1);
      ++allowed;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

// `lines` as the clipboard and a saved file give them: each ends in CR LF.
QString WithCrLf(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

const QByteArray kLog =
    "ERROR one\n"
    "fine\n"
    "an error\r\n"
    "\n"
    "Errors: 3\r"
    "last line";

}  // namespace

class TestSearch : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QVERIFY(dir_.isValid());
    log_ = dir_.filePath(QStringLiteral("app.log"));
    WriteAll(log_, kLog);
    // Several reads long (the search reads 1 MiB at a time).
    big_ = dir_.filePath(QStringLiteral("big.log"));
    WriteAll(big_, NumberedLog(6 << 20));
  }

  // Stopping keeps the lines found before the stop: the first ones of the
  // file, as many as the reads let through found.
  void stopKeepsTheLinesFoundSoFar_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("the Stop button") << false;
    QTest::newRow("Escape") << true;
  }

  void stopKeepsTheLinesFoundSoFar() {
    QFETCH(bool, by_escape);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    OpenAndWait(form, big_);
    form.Edit1->setText(QStringLiteral("hit"));
    form.CheckBox1->setChecked(true);
    ModalWatcher watcher;
    ReadGate gate;
    form.BitBtn2->click();
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Stop"));
    QVERIFY(form.BitBtn2->isEnabled());
    QVERIFY(form.StatusPanel[0]->text().startsWith(QStringLiteral("Searching...")));
    QTRY_COMPARE(gate.waiting(), 1);
    gate.Allow(1);  // one read searched; the next one is held
    QTRY_VERIFY(gate.passed() == 1 && gate.waiting() == 1);
    if (by_escape)
      QTest::keyClick(&form, Qt::Key_Escape);
    else
      form.BitBtn2->click();
    gate.Open();  // the held read ends, and the search sees the stop
    QTRY_VERIFY(!form.Session()->runningSearch());

    const QStringList all = AllHits(big_);
    const QStringList shown = ShownRows(form);
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < all.size());
    QCOMPARE(shown, all.mid(0, shown.size()));
    QCOMPARE(form.StatusPanel[0]->text(),
             QStringLiteral("Found: ") + FormatCount(shown.size()) + QStringLiteral(" (stopped)"));
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Search"));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(watcher.boxes.isEmpty());  // the beep path
  }

  void aSearchRunToItsEndShowsEveryLineInFileOrder() {
    TAppForm form;
    ModalWatcher watcher;
    FindHits(form, big_);
    const QStringList all = AllHits(big_);
    QCOMPARE(ShownRows(form), all);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: ") + FormatCount(all.size()));
  }

  // Lines found thick and fast are read from the file while the search
  // runs; once it ends their text is kept beside the window, and from then
  // on they show what was found however the file is rewritten.
  void resultsStayWhatWasFoundOnceKept() {
    const QString path = dir_.filePath(QStringLiteral("rewritten.log"));
    WriteAll(path, ReadAll(big_));
    const QStringList all = AllHits(path);
    TAppForm form;
    ModalWatcher watcher;
    FindHits(form, path);
    QTRY_VERIFY(!form.Session()->runningKeep());
    QVERIFY(!form.Session()->results().has_places());
    Overwrite(path, QByteArray(ReadAll(path).size(), '#'));
    QCOMPARE(ShownRows(form), all);
    QVERIFY(watcher.boxes.isEmpty());
  }

  // Lines whose bytes change in the file before their text is kept show
  // empty, and the window says how many.
  void aFileRewrittenBeforeItsLinesAreKeptIsReported() {
    const QString path = dir_.filePath(QStringLiteral("rewritten-early.log"));
    WriteAll(path, ReadAll(big_));
    const QStringList all = AllHits(path);
    TAppForm form;
    OpenAndWait(form, path);
    // What the search found, not what the results become as they follow
    // the rewritten log.
    form.Session()->liveResults().setOn(false);
    form.Edit1->setText(QStringLiteral("hit"));
    ModalWatcher watcher;
    ReadGate gate;
    form.BitBtn2->click();
    // The search's reads go through one by one, each once the one before
    // has passed; the keeping's are held.
    QDeadlineTimer deadline(30'000);
    int allowed = 0;
    while (form.Session()->runningSearch() && !deadline.hasExpired()) {
      if (gate.waiting() > 0 && gate.passed() >= allowed) {
        gate.Allow(1);
        ++allowed;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QVERIFY(!form.Session()->runningSearch());
    QVERIFY(form.Session()->runningKeep());
    QVERIFY(form.Session()->results().has_places());
    QTRY_VERIFY(gate.waiting() >= 1);  // on each thread that keeps
    QCOMPARE(ShownRows(form), all);    // read from the file, as found
    Overwrite(path, QByteArray(ReadAll(path).size(), '#'));
    gate.Open();
    QTRY_VERIFY(!form.Session()->runningKeep());
    const QStringList shown = ShownRows(form);
    QCOMPARE(shown.size(), all.size());
    int empty = 0;
    for (int i = 0; i < shown.size(); ++i) {
      if (shown[i].isEmpty())
        ++empty;
      else
        QCOMPARE(shown[i], all[i]);  // kept as text while it was found
    }
    QVERIFY(empty > 0);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("The log file changed before %1 of the lines found could be kept; "
                            "they show empty.")
                 .arg(FormatCount(empty)));
  }

  // Another file opened while a search runs: the search stops, and none of
  // its lines or texts ever shows on the new file.
  void openingAFileDuringASearchDropsIt() {
    TAppForm form;
    OpenAndWait(form, big_);
    form.Edit1->setText(QStringLiteral("hit"));
    ModalWatcher watcher;
    ReadGate gate;
    form.BitBtn2->click();
    QTRY_COMPARE(gate.waiting(), 1);
    QPointer<SearchJob> job = form.Session()->runningSearch();
    form.DosyaAc(log_);  // read on this thread: the gate lets it through
    QCOMPARE(form.BitBtn2->text(), QStringLiteral("Search"));
    gate.Open();
    QTRY_VERIFY(job.isNull());  // ended and gone
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 5);
    QCOMPARE(form.ListView1Data(0), QStringLiteral("ERROR one"));
    QVERIFY(form.StatusPanel[0]->text().isEmpty());
    QVERIFY(form.StatusPanel[2]->text().startsWith(QStringLiteral("Elapsed Load Time: ")));
    QVERIFY(form.Session()->results().empty());
    QVERIFY(watcher.boxes.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
  }

  // Rows counted later join those shown: the place in the list and the
  // rows selected among the first ones stay.
  void rowsCountedLaterKeepThePlaceAndSelection() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ReadGate gate;
    form.DosyaAc(big_);
    QTRY_COMPARE(gate.waiting(), 1);
    gate.Allow(1);  // the first step: the first screen of rows
    QTRY_VERIFY(form.ListView1->rowCount() > 0);
    const qint64 counted = form.ListView1->rowCount();
    form.ListView1->setRowSelected(5, true);
    form.ListView1->scrollToRow(counted / 2);
    const qint64 top = form.ListView1->topRow();
    QVERIFY(top > 0);
    gate.Open();
    QTRY_VERIFY(!form.Session()->runningLoad());
    QVERIFY(form.ListView1->rowCount() > counted);
    QVERIFY(form.ListView1->isRowSelected(5));
    QCOMPARE(form.ListView1->topRow(), top);
  }

  // A large file is counted beside the window: its first rows show after
  // the first read, and a stop keeps the rows counted so far browsable.
  void stopALoadKeepsTheRowsCountedSoFar() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ReadGate gate;
    form.DosyaAc(big_);
    QVERIFY(form.Session()->runningLoad());
    QVERIFY(form.StatusPanel[0]->text().startsWith(QStringLiteral("Loading...")));
    QTRY_COMPARE(gate.waiting(), 1);
    gate.Allow(1);  // the first step: the first screen of rows
    QTRY_VERIFY(form.ListView1->rowCount() > 0);
    QTRY_VERIFY(gate.waiting() >= 1);  // the next step's reads, one a thread, are held
    const qint64 counted = form.ListView1->rowCount();
    QCOMPARE(form.ListView1Data(0), QStringLiteral("line 0 hit"));
    QVERIFY(form.StatusPanel[1]->text().isEmpty());
    QTest::keyClick(&form, Qt::Key_Escape);
    gate.Open();
    QTRY_VERIFY(!form.Session()->runningLoad());
    QVERIFY(form.ListView1->rowCount() >= counted);
    QVERIFY(form.ListView1->rowCount() < 500000);        // far from the file's end
    const qint64 last = form.ListView1->rowCount() - 2;  // the last may be cut short
    form.ListView1DataHint(last, last);
    QCOMPARE(form.ListView1Data(last),
             QStringLiteral("line %1 %2")
                 .arg(last)
                 .arg(last % 3 == 0 ? QStringLiteral("hit") : QStringLiteral("miss")));
    QVERIFY(form.StatusPanel[0]->text().isEmpty());
    QVERIFY(form.StatusPanel[1]->text().endsWith(QStringLiteral(" (partial: stopped)")));
    QVERIFY(form.StatusPanel[2]->text().startsWith(QStringLiteral("Elapsed Load Time: ")));
    QVERIFY(!QApplication::overrideCursor());
  }

  void aLoadRunToItsEndCountsEveryLine() {
    TAppForm form;
    OpenAndWait(form, big_);
    const qint64 lines = QFile(big_).size() > 0 ? ReadAll(big_).count('\n') + 1 : 0;
    QCOMPARE(form.ListView1->rowCount(), lines);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: ") + FormatCount(lines));
    QVERIFY(form.StatusPanel[0]->text().isEmpty());
    QVERIFY(!QApplication::overrideCursor());
  }

  // Another file opened, or the window closed, during a load: the load
  // stops, nothing of it shows, and nothing is left running.
  void openingAFileDuringALoadDropsIt() {
    TAppForm form;
    ReadGate gate;
    form.DosyaAc(big_);
    QTRY_COMPARE(gate.waiting(), 1);
    QPointer<LoadJob> job = form.Session()->runningLoad();
    form.DosyaAc(log_);
    gate.Open();
    QTRY_VERIFY(job.isNull());
    QCOMPARE(form.ListView1->rowCount(), 5);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 5"));
    QVERIFY(!QApplication::overrideCursor());
  }

  void closingTheWindowDuringALoadStopsIt() {
    auto* form = new TAppForm;
    ReadGate gate;
    form->DosyaAc(big_);
    QTRY_COMPARE(gate.waiting(), 1);
    QPointer<LoadJob> job = form->Session()->runningLoad();
    gate.Open();
    delete form;
    QVERIFY(job.isNull());  // its thread was stopped and joined with the window
    QVERIFY(!QApplication::overrideCursor());
  }

  // Closing the window stops the search and waits for it.
  void closingTheWindowDuringASearchStopsIt() {
    auto* form = new TAppForm;
    OpenAndWait(*form, big_);
    ReadGate gate;
    form->BitBtn2->click();
    QTRY_COMPARE(gate.waiting(), 1);
    QPointer<SearchJob> job = form->Session()->runningSearch();
    gate.Open();
    delete form;
    QVERIFY(job.isNull());  // its thread was stopped and joined with the window
    QVERIFY(!QApplication::overrideCursor());
  }

  void encodingItemsKeepExactlyOneChecked() {
    TAppForm form;
    QAction* items[] = {form.Default1,          form.ANSI1,   form.ASCII1, form.UTF71, form.UTF81,
                        form.BigEndianUnicode1, form.Unicode1};
    const marvetta::Encoding encodings[] = {
        marvetta::Encoding::Default, marvetta::Encoding::Ansi, marvetta::Encoding::Ascii,
        marvetta::Encoding::Utf7,    marvetta::Encoding::Utf8, marvetta::Encoding::Utf16BE,
        marvetta::Encoding::Utf16LE};
    QCOMPARE(form.ChosenEncoding(), marvetta::Encoding::Default);
    for (int i = 0; i < 7; ++i) {
      for (int twice = 0; twice < 2; ++twice) {
        items[i]->trigger();  // a second click leaves it checked
        for (int j = 0; j < 7; ++j) QCOMPARE(items[j]->isChecked(), i == j);
        QCOMPARE(form.ChosenEncoding(), encodings[i]);
      }
    }
    form.UTF81->trigger();
    form.Default1->trigger();
    QCOMPARE(form.ChosenEncoding(), marvetta::Encoding::Default);
    for (int j = 1; j < 7; ++j) QVERIFY(!items[j]->isChecked());
  }

  void searchWithoutFileWarnsAndChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("no file opened") << QString();
    QTest::newRow("a name of spaces and controls") << QStringLiteral(" \t\n ");
  }

  void searchWithoutFileWarnsAndChangesNothing() {
    QFETCH(QString, name);
    TAppForm form;
    form.Session()->rows().path = name;
    ModalWatcher watcher;
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("Warning"));
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("No log file selected!"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(!form.Session()->navigation().showingResults());
    QVERIFY(form.StatusPanel[0]->text().isEmpty());
    QVERIFY(form.BitBtn2->isEnabled());
  }

  void searchShowsTheLinesFound() {
    TAppForm form;
    form.DosyaAc(log_);
    const QString lines = form.StatusPanel[1]->text();
    form.Edit1->setText(QStringLiteral("error"));
    ModalWatcher watcher;
    SearchAndWait(form);
    QVERIFY(watcher.boxes.isEmpty());  // the beep path
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(ShownRows(form), (QStringList{QStringLiteral("ERROR one"), QStringLiteral("an error"),
                                           QStringLiteral("Errors: 3")}));
    QCOMPARE(form.Session()->results().size(), 3u);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 3"));
    QVERIFY(QRegularExpression(QStringLiteral("^Elapsed Search Time: \\d+[.,]\\d{3} sec$"))
                .match(form.StatusPanel[2]->text())
                .hasMatch());
    QCOMPARE(form.StatusPanel[1]->text(), lines);
    QVERIFY(form.BitBtn2->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(form.ListView1Data(1), QStringLiteral("an error"));

    form.CheckBox1->setChecked(true);
    SearchAndWait(form);
    QCOMPARE(ShownRows(form), QStringList{QStringLiteral("an error")});

    form.Edit1->clear();  // every line, the empty one too
    SearchAndWait(form);
    QCOMPARE(ShownRows(form).size(), 6);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 6"));
  }

  // A log rewritten while the search reads it: what was found may mix the
  // old text and the new, so the end says so once.
  void aLogRewrittenDuringTheSearchEndsWithOneWarning() {
    const QString path = dir_.filePath(QStringLiteral("rewritten-during.log"));
    WriteAll(path, "an error\nfine\nanother error\n");
    TAppForm form;
    OpenAndWait(form, path);
    form.Edit1->setText(QStringLiteral("error"));
    ModalWatcher watcher;
    {
      ReadGate gate;
      form.BitBtn2->click();
      QTRY_VERIFY(gate.waiting() >= 1);
      WriteAll(path, "new text, no error at the same place\n");
    }
    QTRY_VERIFY(!form.Session()->runningSearch());
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("The log file changed during the search; search again for exact "
                            "results."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);

    // Searched again, unchanged: no warning.
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(ShownRows(form), QStringList{QStringLiteral("new text, no error at the same place")});
  }

  void rejectedBlockEndsWithTheMismatchWarning() {
    const QString path = dir_.filePath(QStringLiteral("latin1.log"));
    WriteAll(path, "caf\xE9 error\nplain error\n");
    TAppForm form;
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("error"));
    form.UTF81->trigger();
    ModalWatcher watcher;
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("Encoding mismatch!"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 0);  // the only block was rejected
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 0"));
    QVERIFY(form.BitBtn2->isEnabled());

    form.Default1->trigger();  // the system code page takes every byte
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(ShownRows(form),
             (QStringList{QStringLiteral("caf\uFFFD error"), QStringLiteral("plain error")}));
  }

  void regexSearchMatchesEachLine_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("caseless") << QStringLiteral("^e.*r") << false
                              << QStringList{QStringLiteral("ERROR one"),
                                             QStringLiteral("Errors: 3")};
    QTest::newRow("case-sensitive")
        << QStringLiteral("^E.*r") << true << QStringList{QStringLiteral("Errors: 3")};
    QTest::newRow("empty lines") << QStringLiteral("^$") << false << QStringList{QString()};
    QTest::newRow("a dot is one character")
        << QStringLiteral("^.{4}$") << true << QStringList{QStringLiteral("fine")};
    QTest::newRow("the line break is not part of the line")
        << QStringLiteral("r$") << true << QStringList{QStringLiteral("an error")};
  }

  void regexSearchMatchesEachLine() {
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, found);
    TAppForm form;
    QVERIFY(!form.RegexBox->isChecked());
    QCOMPARE(form.RegexBox->text(), QStringLiteral("Regular Expression"));
    form.DosyaAc(log_);
    form.Edit1->setText(pattern);
    form.CheckBox1->setChecked(caseSensitive);
    form.RegexBox->setChecked(true);
    ModalWatcher watcher;
    SearchAndWait(form);
    QVERIFY(watcher.boxes.isEmpty());
    QCOMPARE(ShownRows(form), found);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: %1").arg(found.size()));
  }

  void regexBoxFollowsCaseSensitive() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.RegexBox->font().family(), form.CheckBox1->font().family());
    QCOMPARE(form.RegexBox->geometry().top(), form.CheckBox1->geometry().top());
    QVERIFY(form.RegexBox->geometry().left() >= form.CheckBox1->geometry().right());
  }

  void invalidPatternIsReportedAndChangesNothing() {
    TAppForm form;
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    const QStringList found = ShownRows(form);
    const QString status = form.StatusPanel[0]->text();
    const QString elapsed = form.StatusPanel[2]->text();

    form.RegexBox->setChecked(true);
    form.Edit1->setText(QStringLiteral("abc(def"));
    ModalWatcher watcher;
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(
        watcher.boxes[0].text,
        QStringLiteral("Invalid regular expression at character 7: missing closing parenthesis."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(ShownRows(form), found);
    QCOMPARE(form.StatusPanel[0]->text(), status);
    QCOMPARE(form.StatusPanel[2]->text(), elapsed);
    QCOMPARE(form.Edit1->text(), QStringLiteral("abc(def"));
    QVERIFY(form.BitBtn2->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
  }

  void linesThatReachTheMatchLimitAreCountedInOneWarning() {
    const QString path = dir_.filePath(QStringLiteral("backtracking.log"));
    const QByteArray hard = QByteArray(40, 'a') + "!\n";
    WriteAll(path, "aaa\n" + hard + hard + hard + "b aa\n");
    TAppForm form;
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("(a+)+$"));
    form.RegexBox->setChecked(true);
    ModalWatcher watcher;
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("The regular expression reached its match limit on 3 lines, which "
                            "count as not matching."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(ShownRows(form), (QStringList{QStringLiteral("aaa"), QStringLiteral("b aa")}));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
  }

  void linesLongerThan4MiBAreCountedInAWarning() {
    // The pattern sees the first 4 MiB of the long line, where "x$" is not.
    const QString path = dir_.filePath(QStringLiteral("long.log"));
    WriteAll(path, QByteArray(4 << 20, 'a') + "b x\nshort x\n");
    TAppForm form;
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("x$"));
    form.RegexBox->setChecked(true);
    ModalWatcher watcher;
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("1 line is longer than 4 MiB: a line found is kept cut to its first "
                            "4 MiB, and a regular expression is matched on that part only."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(ShownRows(form), (QStringList{QStringLiteral("short x")}));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 1"));
  }

  void fileThatCannotBeOpenedLeavesTheResults() {
    const QString path = dir_.filePath(QStringLiteral("gone.log"));
    WriteAll(path, "one\ntwo\n");
    TAppForm form;
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("o"));
    SearchAndWait(form);
    QCOMPARE(form.ListView1->rowCount(), 2);
    const QString found = form.StatusPanel[0]->text();
    QVERIFY(QFile::remove(path));

    ModalWatcher watcher;
    form.Edit1->setText(QStringLiteral("x"));
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(path));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(ShownRows(form), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    QCOMPARE(form.StatusPanel[0]->text(), found);
    QVERIFY(form.BitBtn2->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
  }

  void theFileOpenedFirstIsTheOneSearched() {
    // The file is opened once, before the list and the results are cleared;
    // its name removed while "Searching..." is painted takes nothing away.
    const QString path = dir_.filePath(QStringLiteral("vanishing.log"));
    WriteAll(path, "one\ntwo\nthree\n");
    TAppForm form;
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("t"));
    bool removed = false;
    QTimer::singleShot(0, &form, [&] { removed = QFile::remove(path); });
    ModalWatcher watcher;
    SearchAndWait(form);
    QTRY_VERIFY(removed);  // while the search runs on the file opened before
    QVERIFY(watcher.boxes.isEmpty());
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(ShownRows(form), (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
  }

  void somethingNotAFileIsNotSearched_data() {
    // What a failed load of a dropped device leaves as the log's path. A device
    // like /dev/zero would keep the search going for ever.
    QTest::addColumn<QString>("path");
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("a FIFO") << fifo;
    QTest::newRow("a device") << QStringLiteral("/dev/null");
  }

  void somethingNotAFileIsNotSearched() {
    QFETCH(QString, path);
    TAppForm form;
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    const QStringList found = ShownRows(form);
    form.Session()->rows().path = path;
    form.Session()->rows().files = {path.toStdString()};
    ModalWatcher watcher;
    form.Edit1->clear();
    SearchAndWait(form);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("Cannot open file \"%1\". Not a regular file.").arg(path));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(ShownRows(form), found);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 3"));
    QVERIFY(form.BitBtn2->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
  }

  // Enter and keypad Enter in the search box do what a click on Search
  // does: search, or stop the search under way.
  void enterInTheSearchBoxSearchesOrStops_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
  }

  void enterInTheSearchBoxSearchesOrStops() {
    QFETCH(int, key);
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    OpenAndWait(form, log_);
    form.Edit1->setText(QStringLiteral("error"));
    form.Edit1->setFocus();
    ModalWatcher watcher;
    QTest::keyClick(form.Edit1, Qt::Key(key), modifiers);
    QTRY_VERIFY(!form.Session()->runningSearch());
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(ShownRows(form), (QStringList{"ERROR one", "an error", "Errors: 3"}));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 3"));

    OpenAndWait(form, big_);
    form.Edit1->setText(QStringLiteral("hit"));
    ReadGate gate;
    QTest::keyClick(form.Edit1, Qt::Key(key), modifiers);
    QVERIFY(form.Session()->runningSearch());
    QTRY_COMPARE(gate.waiting(), 1);
    QTest::keyClick(form.Edit1, Qt::Key(key), modifiers);
    gate.Open();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QVERIFY2(form.StatusPanel[0]->text().endsWith(QStringLiteral(" (stopped)")),
             qPrintable(form.StatusPanel[0]->text()));
    QVERIFY(watcher.boxes.isEmpty());
  }

  void saveWritesEveryLineWithCrLf() {
    TAppForm form;
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    QCOMPARE(form.SaveDialog1->nameFilters(), QStringList{QStringLiteral("Text File (*.txt)")});
    QCOMPARE(form.SaveDialog1->defaultSuffix(), QStringLiteral("txt"));

    ModalWatcher watcher;
    const QString typed = dir_.filePath(QStringLiteral("found"));
    const QString saved = typed + QStringLiteral(".txt");
    WriteAll(saved, "old contents that are longer than the new ones, to be replaced");
    watcher.onDialog = SaveAs(typed);
    form.BitBtn4->click();
    QVERIFY(watcher.boxes.isEmpty());  // replaced without a question
    QCOMPARE(ReadAll(saved), QByteArray("ERROR one\r\nan error\r\nErrors: 3\r\n"));
    QVERIFY(!QApplication::overrideCursor());
  }

  void saveBeforeAnySearchWritesAnEmptyFile() {
    TAppForm form;
    ModalWatcher watcher;
    const QString path = dir_.filePath(QStringLiteral("nothing.txt"));
    watcher.onDialog = SaveAs(path);
    form.BitBtn4->click();
    QVERIFY(watcher.boxes.isEmpty());
    QVERIFY(QFile::exists(path));
    QCOMPARE(ReadAll(path), QByteArray());
  }

  void saveKeepsNonAsciiTextWithoutAMark() {
    const QString path = dir_.filePath(QStringLiteral("utf8.log"));
    WriteAll(path, "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\n");
    TAppForm form;
    form.DosyaAc(path);
    SearchAndWait(form);
    ModalWatcher watcher;
    const QString out = dir_.filePath(QStringLiteral("utf8-out.txt"));
    watcher.onDialog = SaveAs(out);
    form.BitBtn4->click();
    QCOMPARE(ReadAll(out), QByteArray("d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\r\n"));
  }

  void cancelledSaveWritesNothing() {
    TAppForm form;
    ModalWatcher watcher;  // rejects the dialog
    form.BitBtn4->click();
    QVERIFY(watcher.boxes.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
  }

  void saveErrorsReachTheErrorBox_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = QStringLiteral("/nonexistent-marvetta-folder/out.txt");
    QTest::newRow("file cannot be created")
        << missing
        << QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(missing);
    // A link named like a text file to a device that is always full.
    const QString full = dir_.filePath(QStringLiteral("full.txt"));
    if (QFile::exists(full) || QFile::link(QStringLiteral("/dev/full"), full))
      QTest::newRow("disk full") << full << QStringLiteral("Stream write error.");
  }

  void saveErrorsReachTheErrorBox() {
    QFETCH(QString, path);
    QFETCH(QString, message);
    TAppForm form;
    form.DosyaAc(log_);
    SearchAndWait(form);
    ModalWatcher watcher;
    watcher.onDialog = ForceSaveAs(path);
    form.BitBtn4->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, message);
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(!QApplication::overrideCursor());
  }

  void copyGivesTheSelectedResultLines() {
    TAppForm form;
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    form.ListView1->setRowSelected(0, true);
    form.ListView1->setRowSelected(2, true);
    form.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ERROR one\r\nErrors: 3\r\n"));

    form.ListView1->clearSelection();
    form.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QVERIFY(form.Copy1->shortcut().isEmpty());
    QCOMPARE(form.PopupMenu1->actions(), (QList<QAction*>{form.Copy1, form.MarkLine1}));
  }

  void copyWhileFileRowsAreShownGivesThoseRows() {
    TAppForm form;
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);  // results of an earlier search stay in ResultLines
    form.DosyaAc(log_);
    QVERIFY(!form.Session()->navigation().showingResults());
    form.ListView1->setRowSelected(1, true);
    form.ListView1->setRowSelected(3, true);
    form.ListView1->setRowSelected(4, true);
    form.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             form.ListView1Data(1) + QStringLiteral("\r\n") + form.ListView1Data(3) +
                 QStringLiteral("\r\n") + form.ListView1Data(4) + QStringLiteral("\r\n"));
    QCOMPARE(form.ListView1Data(1), QStringLiteral("fine"));
  }

  // Many rows are copied beside the window, with their progress in panel 0
  // and the busy cursor, and give the text a copy at once gives.
  void copyOfManyRowsRunsBesideTheWindow() {
    TAppForm form;
    ModalWatcher watcher;
    FindHits(form, big_);
    const QStringList all = AllHits(big_);
    QVERIFY(all.size() > 100'000);
    const QString found = form.StatusPanel[0]->text();
    form.ListView1->selectAll();
    form.Copy1->trigger();
    QVERIFY(form.Session()->output().running());
    QVERIFY(form.StatusPanel[0]->text().startsWith(QStringLiteral("Copying...")));
    QVERIFY(QApplication::overrideCursor());
    QTRY_VERIFY(!form.Session()->output().running());
    QCOMPARE(QGuiApplication::clipboard()->text(), WithCrLf(all));
    QCOMPARE(form.StatusPanel[0]->text(), found);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(watcher.boxes.isEmpty());
  }

  // A copy of many file rows stopped part way, with reads held back: it
  // ends within a piece, and the clipboard keeps what it held.
  void stoppedCopyLeavesTheClipboardAsItWas() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    OpenAndWait(form, big_);
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    form.ListView1->selectAll();
    ModalWatcher watcher;
    ReadGate gate;
    form.Copy1->trigger();
    QTRY_COMPARE(gate.waiting(), 1);
    gate.Allow(1);
    QTRY_VERIFY(gate.passed() == 1 && gate.waiting() == 1);
    QTest::keyClick(&form, Qt::Key_Escape);
    gate.Open();
    QTRY_VERIFY(!form.Session()->output().running());
    QVERIFY2(gate.passed() < 10, qPrintable(QString::number(gate.passed())));  // of about 100
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    QVERIFY(form.StatusPanel[0]->text().isEmpty());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(watcher.boxes.isEmpty());
  }

  // Results too many to save at once are saved beside the window, byte for
  // byte as a save at once writes them, over a file whose permissions stay.
  void saveOfManyLinesEqualsASaveAtOnce() {
    TAppForm form;
    ModalWatcher watcher;
    FindHits(form, big_);
    const QString found = form.StatusPanel[0]->text();
    const QString folder = dir_.filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/all.txt");
    WriteAll(path, "old");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
    watcher.onDialog = SaveAs(path);
    form.BitBtn4->click();
    QVERIFY(form.Session()->output().running());
    QVERIFY(form.StatusPanel[0]->text().startsWith(QStringLiteral("Saving...")));
    QTRY_VERIFY(!form.Session()->output().running());
    QVERIFY(watcher.boxes.isEmpty());
    QCOMPARE(form.StatusPanel[0]->text(), found);
    QVERIFY(!QApplication::overrideCursor());

    const QString at_once = dir_.filePath(QStringLiteral("at-once.txt"));
    marvetta::WriteResultsFile(form.Session()->results(), at_once.toStdString());
    QCOMPARE(ReadAll(path), ReadAll(at_once));
    QCOMPARE(ReadAll(path), WithCrLf(AllHits(big_)).toUtf8());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0640u);
    QCOMPARE(NamesIn(folder), QStringList{QStringLiteral("all.txt")});
  }

  // A save stopped (as Escape does; the copy above presses it), ended by
  // another file opened, or by the window closing, leaves a file that was there as it was and no
  // working file; without one there, nothing.
  void stoppedSaveLeavesTheChosenNameAsItWas_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existed");
    for (const char* how : {"stop", "open a file", "close"}) {
      QTest::addRow("%s, over a file", how) << QString::fromLatin1(how) << true;
      QTest::addRow("%s, new file", how) << QString::fromLatin1(how) << false;
    }
  }

  void stoppedSaveLeavesTheChosenNameAsItWas() {
    QFETCH(QString, how);
    QFETCH(bool, existed);
    auto form = std::make_unique<TAppForm>();
    ModalWatcher watcher;
    FindHits(*form, big_);
    const QString folder = dir_.filePath(QStringLiteral("stopped"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/out.txt");
    if (existed) WriteAll(path, "old");
    watcher.onDialog = SaveAs(path);
    form->BitBtn4->click();
    QPointer<BackgroundJob> job = form->Session()->output().running();
    QVERIFY(job);
    if (how == QStringLiteral("stop")) {
      form->Session()->output().Stop();
      QTRY_VERIFY(!form->Session()->output().running());
      QCOMPARE(form->StatusPanel[0]->text(),
               QStringLiteral("Found: ") + FormatCount(form->Session()->results().size()));
    } else if (how == QStringLiteral("open a file")) {
      form->DosyaAc(log_);
      QVERIFY(!form->Session()->output().running());
      QCOMPARE(form->ListView1Data(0), QStringLiteral("ERROR one"));
    } else {
      form.reset();
    }
    QVERIFY(job.isNull() || form);
    if (form) QTRY_VERIFY(job.isNull());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(watcher.boxes.isEmpty());
    if (existed) {
      QCOMPARE(ReadAll(path), QByteArray("old"));
      QCOMPARE(NamesIn(folder), QStringList{QStringLiteral("out.txt")});
    } else {
      QCOMPARE(NamesIn(folder), QStringList());
    }
  }

  // Writing that fails part way (the process's file size limit, as a full
  // disk), at once or beside the window: the box says so, and the chosen
  // file stays byte for byte as it was, with no working file beside it.
  void failedSaveLeavesTheChosenFileAsItWas_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("beside");
    QTest::newRow("few lines, saved at once") << QStringLiteral("some-hits.log") << false;
    QTest::newRow("many lines, saved beside the window") << QStringLiteral("big.log") << true;
  }

  void failedSaveLeavesTheChosenFileAsItWas() {
    QFETCH(QString, log);
    QFETCH(bool, beside);
    const QString log_path = dir_.filePath(log);
    if (!QFile::exists(log_path)) WriteAll(log_path, NumberedLog(3 << 19));
    TAppForm form;
    ModalWatcher watcher;
    FindHits(form, log_path);
    constexpr int kLimit = 128 << 10;
    QVERIFY(WithCrLf(AllHits(log_path)).toUtf8().size() > kLimit);
    const QString folder = dir_.filePath(QStringLiteral("full"));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/out.txt");
    const QByteArray old = NumberedLog(600'000);
    WriteAll(path, old);
    watcher.onDialog = SaveAs(path);
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = kLimit;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    form.BitBtn4->click();
    const bool ran_beside = form.Session()->output().running() != nullptr;
    QTRY_VERIFY(!form.Session()->output().running());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    QCOMPARE(ran_beside, beside);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("Stream write error."));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(NamesIn(folder), QStringList{QStringLiteral("out.txt")});
    QVERIFY(!QApplication::overrideCursor());
  }

  // While a search runs its results are not whole: Save Results and Copy
  // are off, from the button, the menu and their keys alike, and the search
  // goes on. Once it ends they are on again.
  void saveAndCopyAreOffWhileASearchRuns() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    OpenAndWait(form, big_);
    form.Edit1->setText(QStringLiteral("hit"));
    form.CheckBox1->setChecked(true);
    ModalWatcher watcher;
    int dialogs = 0;
    watcher.onDialog = [&dialogs](QDialog* dialog) {
      ++dialogs;
      dialog->reject();
    };
    ReadGate gate;
    form.BitBtn2->click();
    QTRY_COMPARE(gate.waiting(), 1);
    QVERIFY(!form.BitBtn4->isEnabled());
    QVERIFY(!form.Copy1->isEnabled());

    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    form.ListView1->setFocus();
    form.ListView1->selectAll();
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_C));
    QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_S));
    form.Copy1->trigger();
    form.BitBtn4->click();
    QVERIFY(!form.Session()->output().running());
    QCOMPARE(dialogs, 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    QVERIFY(form.Session()->runningSearch());

    gate.Open();
    QTRY_VERIFY(!form.Session()->runningSearch());
    const QStringList all = AllHits(big_);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: ") + FormatCount(all.size()));
    QVERIFY(form.BitBtn4->isEnabled());
    QVERIFY(form.Copy1->isEnabled());
    form.ListView1->selectAll();
    form.Copy1->trigger();
    QTRY_VERIFY(!form.Session()->output().running());
    QCOMPARE(QGuiApplication::clipboard()->text(), WithCrLf(all));
    QVERIFY(watcher.boxes.isEmpty());
  }

  // The results can be scrolled while the search still finds lines, by
  // keys and the wheel, and lines arriving keep the place, the current row
  // and the selection.
  void resultsScrollWhileASearchRuns() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString log = SeveralPartsLog();
    OpenAndWait(form, log);
    form.Edit1->setText(QStringLiteral("hit"));
    form.CheckBox1->setChecked(true);
    ModalWatcher watcher;
    std::optional<ReadGate> gate;
    LogView* list = form.ListView1;
    // Lines show once the first part is searched. The parts' threads take
    // the reads in no fixed order, so now and then the first part ends last
    // and the whole search with it: then it is run again, once what the
    // last one left beside the window has ended.
    bool caught_running = false;
    for (int attempt = 0; attempt < 40 && !caught_running; ++attempt) {
      gate.reset();
      QTRY_VERIFY(!form.Session()->runningKeep());
      gate.emplace();
      form.BitBtn2->click();
      QVERIFY(AllowReadsUntil(*gate, [&form, list] {
        return !form.Session()->runningSearch() ||
               list->rowCount() > 10 * list->visibleRowCapacity();
      }));
      caught_running = form.Session()->runningSearch() != nullptr;
    }
    QVERIFY(caught_running);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_PageDown);
    QTest::keyClick(list, Qt::Key_Down);
    const qint64 current = list->currentRow();
    QVERIFY(current > 0);
    const qint64 paged = list->topRow();
    QVERIFY(paged > 0);
    QWheelEvent wheel(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    const qint64 top = list->topRow();
    QVERIFY(top > paged);

    gate->Open();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(list->rowCount(), AllHits(log).size());
    QCOMPARE(list->topRow(), top);
    QCOMPARE(list->currentRow(), current);
    QCOMPARE(list->selectedRanges(), (std::vector<std::pair<qint64, qint64>>{{current, current}}));
    QVERIFY(watcher.boxes.isEmpty());
  }

  // The list cuts a file's line over 64 KiB where it draws it; Copy (the
  // menu and Ctrl+C) and Save give it whole, from the file's rows, UTF-16
  // rows and the results alike.
  void copyAndSaveGiveLongLinesWhole_data() {
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<bool>("results");
    QTest::addColumn<bool>("by_key");
    QTest::newRow("file rows, Copy") << false << false << false;
    QTest::newRow("file rows, Ctrl+C") << false << false << true;
    QTest::newRow("UTF-16 file rows, Copy") << true << false << false;
    QTest::newRow("result rows, Copy") << false << true << false;
  }

  void copyAndSaveGiveLongLinesWhole() {
    QFETCH(bool, utf16);
    QFETCH(bool, results);
    QFETCH(bool, by_key);
    const QString long_line =
        QStringLiteral("hit ") + QString(100'000, u'x') + QStringLiteral(" \u00E9nd");
    const QStringList lines = {QStringLiteral("short hit"), long_line, QStringLiteral("other")};
    const QString text = lines.join(u'\n');
    QByteArray bytes = text.toUtf8();
    if (utf16) {
      bytes = QByteArray("\xFF\xFE");
      for (const QChar c : text)
        bytes += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    }
    const QString path = dir_.filePath(QStringLiteral("long-lines.log"));
    WriteAll(path, bytes);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ModalWatcher watcher;
    OpenAndWait(form, path);
    QStringList want = lines;
    if (results) {
      form.Edit1->setText(QStringLiteral("hit"));
      SearchAndWait(form);
      want = lines.mid(0, 2);
    }
    QCOMPARE(form.ListView1->rowCount(), want.size());
    if (!results) {
      form.MyListCacheEkle(0, 2);
      QVERIFY(form.ListView1Data(1).endsWith(QStringLiteral(" [\u2026]")));  // drawn cut
      QVERIFY(form.ListView1Data(1).size() < long_line.size());
    }
    form.ListView1->setFocus();
    form.ListView1->selectAll();
    QGuiApplication::clipboard()->clear();
    if (by_key)
      QTest::keySequence(&form, QKeySequence(Qt::CTRL | Qt::Key_C));
    else
      form.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), WithCrLf(want));
    if (results) {
      const QString out = dir_.filePath(QStringLiteral("long-lines.txt"));
      watcher.onDialog = SaveAs(out);
      form.BitBtn4->click();
      QCOMPARE(ReadAll(out), WithCrLf(want).toUtf8());
    }
    QVERIFY(watcher.boxes.isEmpty());
  }

 private:
  // A log the search takes in three parts (32 MiB each, the last shorter):
  // the first part's lines show while the last is still searched. Made once.
  QString SeveralPartsLog() {
    const QString path = dir_.filePath(QStringLiteral("parts.log"));
    if (!QFile::exists(path)) WriteAll(path, NumberedLog(80 << 20));
    return path;
  }

  QTemporaryDir dir_;
  QString log_;
  QString big_;
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
