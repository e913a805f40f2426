// Working through a log in the main window: line numbers, from a result to
// its place and back, find next and previous across the wrap, go to line,
// the keys, the dialogs' folder, recent files and the empty results.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/common/app.h"
#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/recentfiles.h"
#include "support/markedpixels.h"
#include "support/modalwatcher.h"
#include "support/readgate.h"

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // A failed check returns from this helper alone: the test is marked failed, but its caller still
  // runs on.
  QCOMPARE(file.write(bytes), bytes.size());
}

// Lines 1, 3 and 5 hold "error".
const QByteArray kLog = "error one\nfine\nan ERROR\nquiet\nerror again\nlast\n";

// Walks the rows of the view now shown, so the same call gives 1 to 7 for the file's rows and 1,
// 3, 5 for the results of "error".
QList<qint64> Numbers(const LogView* view) {
  QList<qint64> numbers;
  for (qint64 row = 0; row < view->rowCount(); ++row) numbers << view->lineNumber(row);
  return numbers;
}

// The pixels of row `row` in the marker's colour (yellow over white).
int MarkedPixels(TAppForm& form, int row) {
  // grab() paints the viewport into an image, so the count is taken from what is drawn and not
  // from any state the view reports.
  return MarkedPixels(form.ListView1->viewport()->grab().toImage(), row,
                      form.ListView1->rowHeight());
}

// Presses F3 with `modifiers` on the list and waits until the step beside
// the window has shown its end.
void PressF3(TAppForm& form, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The key is delivered before keyClick returns, but the step may still be running then. Without
  // the wait a test would compare the row the step started from.
  QTest::keyClick(form.ListView1, Qt::Key_F3, modifiers);
  QTRY_VERIFY(!form.Session()->navigation().runningStep());
}

// Clicks Search and waits until that search has ended and shown its end.
void SearchAndWait(TAppForm& form) {
  // click() only starts the search. QTRY_VERIFY runs the event loop while it waits, which lets the
  // search report its end to the window.
  form.BitBtn2->click();
  QTRY_VERIFY(!form.Session()->runningSearch());
}

// Answers the next "Go to Line" question with `answer`.
std::function<void(QDialog*)> Answer(const QString& answer) {
  // The answer is captured by value because the function runs later, when the dialog is up. A
  // dialog of another kind is rejected, so that it does not stay open and hold up the test.
  return [answer](QDialog* dialog) {
    auto* input = qobject_cast<QInputDialog*>(dialog);
    if (!input) return dialog->reject();
    input->setTextValue(answer);
    input->accept();
  };
}

using Change = std::function<void(const QString& path)>;

}  // namespace

// Lets a Change be held in a QVariant, which addColumn and QFETCH need. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestNavigate : public QObject {
  Q_OBJECT

 private slots:
  // Runs once, before the first test. The test mode and the settings path are set before any
  // window is made, because setPath has no effect on QSettings objects that exist already.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_.path());
    log_ = dir_.filePath(QStringLiteral("app.log"));
    WriteAll(log_, kLog);
  }

  // Runs before each test function and each data row. Tests count on it: one expects line numbers
  // to be on in a fresh window, another an empty list of recent files.
  void init() { QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear(); }

  void lineNumbersForFileRowsAndResultRows() {
    TAppForm form;
    form.show();
    form.DosyaAc(log_);
    QVERIFY(form.LineNumbers1->isChecked());
    QVERIFY(form.ListView1->gutterWidth() > 0);
    // Six lines ended by line breaks make seven rows, the last one empty.
    QCOMPARE(Numbers(form.ListView1), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    QCOMPARE(Numbers(form.ListView1), (QList<qint64>{1, 3, 5}));

    // Off, kept off for the next window, and on again.
    form.LineNumbers1->trigger();
    QCOMPARE(form.ListView1->gutterWidth(), 0);
    // The first window is still open here, so the choice has to be stored when the item is
    // triggered, not when its window closes.
    TAppForm next;
    QVERIFY(!next.LineNumbers1->isChecked());
    next.LineNumbers1->trigger();
    TAppForm third;
    QVERIFY(third.LineNumbers1->isChecked());
  }

  // Compares two widths instead of expecting a fixed one: the margins cancel out, and what is left
  // is the advance of five digits less that of one, whatever the font.
  void theGutterFitsTheLargestNumber() {
    const QString big = dir_.filePath(QStringLiteral("big.log"));
    WriteAll(big, QByteArray(99998, '\n'));  // 99,999 lines
    TAppForm form;
    form.show();
    form.DosyaAc(log_);
    const int narrow = form.ListView1->gutterWidth();
    form.DosyaAc(big);
    const int wide = form.ListView1->gutterWidth();
    const QFontMetrics metrics = form.ListView1->fontMetrics();
    QCOMPARE(wide - narrow, metrics.horizontalAdvance(QStringLiteral("99999")) -
                                metrics.horizontalAdvance(QStringLiteral("9")));
  }

  // The gutter is as wide as the numbers may come to be from the start, so
  // the rows do not shift right when a search or a load ends.
  void theGutterDoesNotWidenWhenASearchEnds() {
    const QString big = dir_.filePath(QStringLiteral("found-early.log"));
    WriteAll(big, "hit\n" + QByteArray(99998, '\n'));  // 99,999 lines, one hit
    TAppForm form;
    form.show();
    form.DosyaAc(big);
    const int wide = form.ListView1->gutterWidth();
    form.Edit1->setText(QStringLiteral("hit"));
    SearchAndWait(form);
    // The one result needs a single digit, yet the gutter has to stay as wide as for the whole
    // file. A width taken from the rows shown would shrink here.
    QCOMPARE(Numbers(form.ListView1), QList<qint64>{1});
    QCOMPARE(form.ListView1->gutterWidth(), wide);
  }

  void theGutterDoesNotWidenWhenALoadEnds() {
    const QString big = dir_.filePath(QStringLiteral("counted-beside.log"));
    QByteArray lines;
    // Stops at the first size of at least 6,291,456 bytes: 1,258,292 lines of 5 bytes are
    // 6,291,460. The empty row after the last break makes the count 1,258,293.
    for (int i = 0; lines.size() < (6 << 20); ++i) lines += "line\n";
    WriteAll(big, lines);  // 1,258,293 lines, counted beside the window
    TAppForm form;
    form.show();
    // Made before the log is opened, so that the load's first read is already held and the test
    // decides how far the load gets.
    ReadGate gate;
    form.DosyaAc(big);
    QTRY_COMPARE(gate.waiting(), 1);
    gate.Allow(1);  // the first step: the first rows
    QTRY_VERIFY(form.ListView1->rowCount() > 0);
    // Shows that the load is caught part way. Fewer than 1,000,000 rows need at most six digits
    // and the full count needs seven, so an equal width at the end means that the early one
    // allowed for rows not yet counted.
    QVERIFY(form.ListView1->rowCount() < 1000000);
    const int early = form.ListView1->gutterWidth();
    gate.Open();
    QTRY_VERIFY(!form.Session()->runningLoad());
    QCOMPARE(form.ListView1->rowCount(), 1258293);
    QCOMPARE(form.ListView1->gutterWidth(), early);
  }

  void fromAResultToItsPlaceAndBack() {
    TAppForm form;
    form.show();
    // Shortcuts are matched against the active window, so keys sent earlier could go unanswered.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    QVERIFY(form.SearchResults1->isChecked());
    const int y = form.ListView1->rowHeight() * 2 + 2;  // result row 2: line 5
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), 7);
    QCOMPARE(form.ListView1->currentRow(), 4);
    QVERIFY(form.ListView1->isRowSelected(4));
    QVERIFY(form.WholeFile1->isChecked());

    QTest::keyClick(form.ListView1, Qt::Key_Backspace);
    QVERIFY(form.Session()->navigation().showingResults());
    // Going back restores the result that was left, both as the current row and as the whole
    // selection.
    QCOMPARE(form.ListView1->currentRow(), 2);
    QCOMPARE(form.ListView1->selectedRanges(), (std::vector<std::pair<qint64, qint64>>{{2, 2}}));

    // Alt+Right goes forward again to the place that Backspace left, and Alt+Left does the same as
    // Backspace.
    QTest::keyClick(form.ListView1, Qt::Key_Right, Qt::AltModifier);
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->currentRow(), 4);
    QTest::keyClick(form.ListView1, Qt::Key_Left, Qt::AltModifier);
    QVERIFY(form.Session()->navigation().showingResults());

    // Enter on a result, and the View menu's items.
    QTest::keyClick(form.ListView1, Qt::Key_Up);
    QTest::keyClick(form.ListView1, Qt::Key_Return);
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->currentRow(), 2);
    form.SearchResults1->trigger();
    QVERIFY(form.Session()->navigation().showingResults());
    // Each view keeps its own current row: 1 among the results, 2 in the file. The menu items
    // switch between them without moving either.
    QCOMPARE(form.ListView1->currentRow(), 1);
    form.WholeFile1->trigger();
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->currentRow(), 2);

    // Another file forgets the results.
    form.DosyaAc(log_);
    // Opening the same path again counts as another file. With no results left, Backspace has
    // nothing to go back to and the file's rows stay.
    QVERIFY(!form.SearchResults1->isEnabled());
    QTest::keyClick(form.ListView1, Qt::Key_Backspace);
    QVERIFY(!form.Session()->navigation().showingResults());
  }

  // Results belong to the log they were found in: a log that only grew is
  // still that log; after a rotation or a rewrite their line numbers are
  // another file's, and going to one says so and stays on the results.
  void aResultLeadsToItsPlaceOnlyInTheLogSearched_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("goes");
    // Each change takes the path as an argument because the log is made only when the row runs.
    // The added line holds "error" too, but lies after the lines already found.
    QTest::newRow("appended") << Change([](const QString& p) {
      QFile file(p);
      QVERIFY(file.open(QIODevice::Append));
      file.write("error appended\n");
    }) << true;
    QTest::newRow("rotated by rename") << Change([](const QString& p) {
      QVERIFY(QFile::rename(p, p + ".1"));
      WriteAll(p, "rotated\n");
    }) << false;
    QTest::newRow("rewritten in place at the same size") << Change([](const QString& p) {
      QFile file(p);
      QVERIFY(file.open(QIODevice::ReadWrite));
      file.write(QByteArray(kLog).replace("error", "ERRON"));
    }) << false;
    QTest::newRow("copied over by a larger file")
        << Change([](const QString& p) { WriteAll(p, "new\n" + kLog + "more\n"); }) << false;
  }

  void aResultLeadsToItsPlaceOnlyInTheLogSearched() {
    QFETCH(Change, change);
    QFETCH(bool, goes);
    // A new name for each data row, so that no row meets a file left by an earlier one, such as
    // the renamed ".1", which would make QFile::rename fail.
    const QString path = dir_.filePath(QStringLiteral("changing-%1.log").arg(++changing_));
    WriteAll(path, kLog);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(path);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    // The change comes after the search has ended and before a result is opened, which is the
    // moment the check has to cover.
    change(path);

    // Set up before the key press, so that a message box opened by it is recorded and does not
    // block the test.
    ModalWatcher watcher;
    const int y = form.ListView1->rowHeight() * 2 + 2;  // result row 2: line 5
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, QPoint(10, y));
    QTest::keyClick(form.ListView1, Qt::Key_Return);
    if (goes) {
      QVERIFY(!form.Session()->navigation().showingResults());
      QCOMPARE(form.ListView1->currentRow(), 4);
      QVERIFY(watcher.boxes.isEmpty());
      return;
    }
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(
        watcher.boxes[0].text,
        QStringLiteral("The log file changed since this search; search again to go to its lines."));
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->currentRow(), 2);
    // After the rewrite in place the file reads "ERRON again" here, so the expected text has to be
    // the one from before the change, not one read anew.
    QCOMPARE(form.ListView1Data(2), QStringLiteral("error again"));
  }

  void findNextAndPreviousWrapAtTheEnds() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    // Starts from "fine", between the matches in rows 0, 2 and 4. No search is run in this test:
    // F3 works from the text in the box alone.
    form.ListView1->showRowCentred(1);
    struct Step {
      Qt::KeyboardModifiers modifiers;
      qint64 row;
      QString panel;
    };
    // From row 1 the steps go 2, 4, round to 0, back round to 4, then 2. The empty texts matter as
    // well: a step that does not wrap has to clear the message of the one before.
    const Step steps[] = {
        {Qt::NoModifier, 2, QString()},
        {Qt::NoModifier, 4, QString()},
        {Qt::NoModifier, 0, QStringLiteral("Wrapped to the top")},
        {Qt::ShiftModifier, 4, QStringLiteral("Wrapped to the end")},
        {Qt::ShiftModifier, 2, QString()},
    };
    for (const Step& step : steps) {
      PressF3(form, step.modifiers);
      QCOMPARE(form.ListView1->currentRow(), step.row);
      QCOMPARE(form.StatusPanel[0]->text(), step.panel);
    }
    // Case-sensitive "ERROR" is on line 3 alone; an absent text moves nothing.
    form.CheckBox1->setChecked(true);
    form.Edit1->setText(QStringLiteral("ERROR"));
    // The only match is the current row itself. The step looks past it, wraps at the end and comes
    // back to row 2, so the row is unchanged but the message tells of the wrap.
    PressF3(form);
    QCOMPARE(form.ListView1->currentRow(), 2);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Wrapped to the top"));
    form.Edit1->setText(QStringLiteral("absent"));
    PressF3(form);
    QCOMPARE(form.ListView1->currentRow(), 2);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Not found"));
  }

  // In UTF-16 rows the step starts from the current line's place in
  // units: U+4E0A holds a 0x0A byte in both orders, which is no line feed.
  // F3 follows the "Regular Expression" box too.
  void findNextOnUtf16RowsAndWithAPattern_data() {
    QTest::addColumn<bool>("big_endian");
    QTest::newRow("little-endian") << false;
    QTest::newRow("big-endian") << true;
  }

  void findNextOnUtf16RowsAndWithAPattern() {
    QFETCH(bool, big_endian);
    // The byte order mark is the first unit, so the loop writes it in the order under test. There
    // is no final line break, hence six rows. Rows 2 and 4 hold "error", and row 1 is two of the
    // awkward characters side by side.
    const QString text =
        QStringLiteral("\uFEFF\u4E0A start\n\u4E0A\u4E0A\nc error\nd \u4E0A\ne error\nlast");
    QByteArray bytes;
    for (QChar c : text) {
      // For U+4E0A high is 0x4E and low is 0x0A: the bytes are 0A 4E in little-endian order and 4E
      // 0A in big-endian.
      const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode());
      bytes += big_endian ? high : low;
      bytes += big_endian ? low : high;
    }
    const QString path = dir_.filePath(QStringLiteral("utf16.log"));
    WriteAll(path, bytes);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(path);
    // Splitting at each 0x0A byte would give more rows than this.
    QCOMPARE(form.ListView1->rowCount(), 6);
    form.Edit1->setText(QStringLiteral("error"));
    form.ListView1->showRowCentred(2);
    PressF3(form);
    QCOMPARE(form.ListView1->currentRow(), 4);
    PressF3(form, Qt::ShiftModifier);
    QCOMPARE(form.ListView1->currentRow(), 2);
    // Starts from a row without a match, right after U+4E0A has been read, so a start off by one
    // unit would show.
    form.ListView1->showRowCentred(3);
    PressF3(form, Qt::ShiftModifier);
    QCOMPARE(form.ListView1->currentRow(), 2);

    // A pattern: the box's, not its text.
    form.Edit1->setText(QStringLiteral("^[a-d] (error|\u4E0A)$"));
    PressF3(form);
    // With the box off the pattern is looked for as plain text, which no row holds. The current
    // row stays 2 for the steps below.
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Not found"));
    form.RegexBox->setChecked(true);
    PressF3(form);
    // The pattern fits "c error" in row 2 and row 3, but not "e error", since e is outside a to d.
    // From row 2 the steps therefore go to 3 and then wrap to 2.
    QCOMPARE(form.ListView1->currentRow(), 3);
    PressF3(form);
    QCOMPARE(form.ListView1->currentRow(), 2);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Wrapped to the top"));
  }

  void goToLine_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("row");
    QTest::addColumn<QString>("box");
    // The rows are written as qint64{...} because the type of each value has to be exactly that of
    // its column.
    QTest::newRow("a line") << "3" << qint64{2} << QString();
    QTest::newRow("spaces around it") << " 5 " << qint64{4} << QString();
    QTest::newRow("past the end goes to the last") << "999" << qint64{6} << QString();
    QTest::newRow("before the start goes to the first") << "0" << qint64{0} << QString();
    // -1 is the current row of a list that has none. The search leaves the results that way, and a
    // refused answer must not move it.
    QTest::newRow("not a number") << "ten" << qint64{-1}
                                  << QStringLiteral("\"ten\" is not a line number.");
  }

  void goToLine() {
    QFETCH(QString, answer);
    QFETCH(qint64, row);
    QFETCH(QString, box);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);  // from the results, it shows the file's rows
    ModalWatcher watcher;
    // Set before the key press: the row is compared right after keyClick with no wait, so the
    // question has to be answered by then.
    watcher.onDialog = Answer(answer);
    QTest::keyClick(form.ListView1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(form.ListView1->currentRow(), row);
    if (box.isEmpty()) {
      QVERIFY(watcher.boxes.isEmpty());
      QVERIFY(!form.Session()->navigation().showingResults());
    } else {
      QCOMPARE(watcher.boxes.size(), 1);
      QCOMPARE(watcher.boxes[0].text, box);
      // A refused answer leaves the results on show, while an accepted one has switched to the
      // file.
      QVERIFY(form.Session()->navigation().showingResults());
    }
  }

  void keys_data() {
    QTest::addColumn<QKeySequence>("key");
    // Either one of four actions, told apart in keys(), or the title of the menu that has to
    // become active.
    QTest::addColumn<QString>("does");
    QTest::newRow("Ctrl+O: Select Log File") << QKeySequence(Qt::CTRL | Qt::Key_O) << "open";
    QTest::newRow("Ctrl+S: Save Results") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save";
    QTest::newRow("Ctrl+F: the search box") << QKeySequence(Qt::CTRL | Qt::Key_F) << "find";
    QTest::newRow("Ctrl+C: Copy") << QKeySequence(Qt::CTRL | Qt::Key_C) << "copy";
    QTest::newRow("Alt+F: File") << QKeySequence(Qt::ALT | Qt::Key_F) << "File";
    QTest::newRow("Alt+E: Encoding") << QKeySequence(Qt::ALT | Qt::Key_E) << "Encoding";
    QTest::newRow("Alt+H: Help") << QKeySequence(Qt::ALT | Qt::Key_H) << "Help";
    QTest::newRow("F10: the menus") << QKeySequence(Qt::Key_F10) << "File";
  }

  void keys() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, does);
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("fine"));
    form.ListView1->setFocus();
    form.ListView1->showRowCentred(2);
    ModalWatcher watcher;
    QString dialog_folder;
    // Notes the folder of a file dialog, then rejects whatever dialog came up, so nothing is
    // opened or saved. The folder is captured by reference and read after the key press.
    watcher.onDialog = [&](QDialog* dialog) {
      if (auto* chooser = qobject_cast<QFileDialog*>(dialog))
        dialog_folder = chooser->directory().absolutePath();
      dialog->reject();
    };
    // Otherwise the copy row could pass on text left in the clipboard earlier.
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(&form, key);
    if (does == "open" || does == "save") {
      // Both dialogs start in the shown log's folder.
      QCOMPARE(dialog_folder, QDir(dir_.path()).absolutePath());
    } else if (does == "find") {
      QVERIFY(form.Edit1->hasFocus());
      // The whole text is selected, so typing replaces it.
      QCOMPARE(form.Edit1->selectedText(), QStringLiteral("fine"));
    } else if (does == "copy") {
      // Row 2 is copied as one line ended by a carriage return and a line feed, although the log
      // itself has only line feeds.
      QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("an ERROR\r\n"));
    } else {
      QMenuBar* bar = form.menuBar();
      QVERIFY(bar->activeAction());
      // text() would include an ampersand if the title had one, so the comparison also requires
      // titles without any.
      QCOMPARE(bar->activeAction()->text(), does);
      // An open menu is a popup that takes the keyboard, so it is closed before the window goes.
      if (QMenu* menu = bar->activeAction()->menu()) menu->close();
    }
  }

  void recentFilesKeepTheLastTenAndGreyTheGone() {
    TAppForm form;
    QVERIFY(RecentFiles().isEmpty());
    QStringList opened;
    for (int i = 0; i < 12; ++i) {
      const QString path = dir_.filePath(QStringLiteral("log%1.log").arg(i));
      WriteAll(path, "x\n");
      form.DosyaAc(path);
      opened.prepend(path);
    }
    form.DosyaAc(opened[3]);  // an entry opened again moves to the front
    // The list starts as log11 down to log0. Its index 3 is log8, so the order becomes log8,
    // log11, log10, log9, log7 and so on; the first ten end at log2, and log1 and log0 drop out.
    opened.move(3, 0);
    QCOMPARE(RecentFiles(), opened.mid(0, 10));

    // A new window reads the list; a file that is gone is greyed, not dropped.
    QVERIFY(QFile::remove(opened[1]));
    TAppForm next;
    QCOMPARE(next.DialogFolder(), QDir(dir_.path()).absolutePath());
    // Emitted by hand so that the menu gets its entries without being popped up.
    emit next.RecentFiles1->aboutToShow();
    const QList<QAction*> items = next.RecentFiles1->actions();
    QCOMPARE(items.size(), 10);
    QCOMPARE(items[1]->text(), opened[1]);
    QVERIFY(!items[1]->isEnabled());
    QVERIFY(items[2]->isEnabled());
    // log11 at index 1 is the removed file; log10 at index 2 still exists and opens in the new
    // window.
    items[2]->trigger();
    QCOMPARE(next.Session()->path(), opened[2]);
  }

  void theLastSearchTextIsMarkedInTheRowsShown() {
    const QString path = dir_.filePath(QStringLiteral("marks.log"));
    WriteAll(path, "plain line\nxx error xx ERROR\n");
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(path);
    QCOMPARE(MarkedPixels(form, 1), 0);
    form.Edit1->setText(QStringLiteral("Error"));
    SearchAndWait(form);
    // The line with both words is row 0 of the results and row 1 of the file. The number of pixels
    // depends on the font, so the counts are only compared with each other.
    const int both = MarkedPixels(form, 0);
    QVERIFY(both > 0);
    // In the file's rows too, under the same case rule.
    form.WholeFile1->trigger();
    QCOMPARE(MarkedPixels(form, 0), 0);
    QCOMPARE(MarkedPixels(form, 1), both);
    form.CheckBox1->setChecked(true);
    form.Edit1->setText(QStringLiteral("ERROR"));
    SearchAndWait(form);
    const int one = MarkedPixels(form, 0);
    // Case-sensitive "ERROR" marks one of the two words: fewer pixels than before, but not none.
    QVERIFY(one > 0 && one < both);
    form.DosyaAc(path);  // another file: nothing marked
    QCOMPARE(MarkedPixels(form, 1), 0);
  }

  void aSearchThatFindsNothingSaysSoInTheList() {
    TAppForm form;
    form.show();
    form.DosyaAc(log_);
    form.Edit1->setText(QStringLiteral("absent"));
    SearchAndWait(form);
    QCOMPARE(form.ListView1->rowCount(), 0);
    QCOMPARE(form.ListView1->placeholderText(), QStringLiteral("No lines contain \"absent\""));
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 0"));
    // The message belongs to the empty results: it goes when the file's rows are shown and returns
    // with the results, which can be shown even with no line found.
    form.WholeFile1->trigger();
    QVERIFY(form.ListView1->placeholderText().isEmpty());
    form.SearchResults1->trigger();
    QCOMPARE(form.ListView1->placeholderText(), QStringLiteral("No lines contain \"absent\""));
    form.Edit1->setText(QStringLiteral("error"));
    SearchAndWait(form);
    QVERIFY(form.ListView1->placeholderText().isEmpty());
  }

 private:
  QTemporaryDir dir_;
  QTemporaryDir settings_;
  // The six-line log shared by the tests, none of which writes to it; those that change a log make
  // their own.
  QString log_;
  int changing_ = 0;  // logs changed under their results
};

// Creates the QApplication that initTestCase casts to. The .moc include is needed because a class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestNavigate)
#include "tst_navigate.moc"
