// Marks: Ctrl+F2 (the pop-up menu's "Mark Line", a click in the gutter)
// marks the selected rows' lines, F2 and Shift+F2 go from mark to mark,
// wrapping, View > Marked Lines lists them as results; they are kept for
// their log, follow its appends and go when it is rewritten.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/session/logfollower.h"
#include "app/session/logmarks.h"
#include "support/windowsuite.h"

class TestMarks : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
  }

  void init() {
    QByteArray bytes;
    for (int i = 0; i < 200; ++i) bytes += "line " + QByteArray::number(i) + "\n";
    log_ = WriteLog(dir_, QStringLiteral("marks.log"), bytes);
  }

  void cleanup() { QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear(); }

  void ctrlF2MarksTheSelectionAndF2GoesFromMarkToMark() {
    TAppForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.DosyaAc(log_);
    LogView* list = form.ListView1;
    QCOMPARE(list->gutterWidth() > 0, form.LineNumbers1->isChecked());
    form.LineNumbers1->trigger();  // numbers off: the gutter shows for the marks
    const bool numbers = form.LineNumbers1->isChecked();
    list->showRowCentred(10);
    form.MarkLine1->trigger();
    list->showRowCentred(50);
    list->setRowSelected(51, true);
    form.MarkLine1->trigger();
    QVERIFY(list->gutterWidth() > 0);
    const LineMarksView marks = Marked(form);
    QCOMPARE(marks, (LineMarksView{10, 50, 51}));
    list->showRowCentred(0);
    form.NextMark1->trigger();
    QCOMPARE(list->currentRow(), 10);
    form.NextMark1->trigger();
    QCOMPARE(list->currentRow(), 50);
    form.NextMark1->trigger();
    QCOMPARE(list->currentRow(), 51);
    form.NextMark1->trigger();  // wraps
    QCOMPARE(list->currentRow(), 10);
    form.PreviousMark1->trigger();
    QCOMPARE(list->currentRow(), 51);
    // A selection all marked is unmarked.
    list->showRowCentred(50);
    list->setRowSelected(51, true);
    form.MarkLine1->trigger();
    QCOMPARE(Marked(form), (LineMarksView{10}));
    // A click in the gutter toggles the row beside it.
    emit list->gutterClicked(10);
    QCOMPARE(Marked(form), LineMarksView{});
    QCOMPARE(list->gutterWidth() > 0, numbers);
    if (!numbers) form.LineNumbers1->trigger();
  }

  void markedLinesAreListedAsResultsThatLeadToTheirPlace() {
    TAppForm form;
    form.DosyaAc(log_);
    LogView* list = form.ListView1;
    for (qint64 row : {7, 120, 33}) {
      list->showRowCentred(row);
      form.MarkLine1->trigger();
    }
    form.MarkedLines1->trigger();
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(form.ListView1Data(0), QStringLiteral("line 7"));
    QCOMPARE(form.ListView1Data(2), QStringLiteral("line 120"));
    QCOMPARE(list->lineNumber(1), 34);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Marked: 3"));
    list->selectAll();
    form.Copy1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("line 7\r\nline 33\r\nline 120\r\n"));
    list->showRowCentred(1);
    form.ListView1Activated(1);
    QCOMPARE(list->currentRow(), 33);
    form.GoBack();
    QCOMPARE(list->currentRow(), 1);
    // Among results, F2 goes to the next result of a marked line.
    form.Edit1->setText(QStringLiteral("line 3"));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    list->showRowCentred(0);  // "line 3"
    form.NextMark1->trigger();
    QCOMPARE(form.ListView1Data(list->currentRow()), QStringLiteral("line 33"));
    // A result's mark is its line's.
    form.MarkLine1->trigger();
    QCOMPARE(Marked(form), (LineMarksView{7, 120}));
  }

  void marksAreKeptForTheirLogAndGoWhenItIsRewritten() {
    {
      TAppForm form;
      form.DosyaAc(log_);
      form.ListView1->showRowCentred(5);
      form.MarkLine1->trigger();
    }
    // Appended meanwhile, the log keeps its marks.
    QFile file(log_);
    QVERIFY(file.open(QIODevice::Append));
    file.write("more\n");
    file.close();
    {
      TAppForm form;
      form.DosyaAc(log_);
      QCOMPARE(Marked(form), (LineMarksView{5}));
      // Rewritten while shown, they go, and do not come back.
      WriteLog(dir_, QStringLiteral("marks.log"), "quite\nanother\nlog\n");
      form.Session()->follower().Check();
      QTRY_COMPARE(form.Session()->rows().index.line_count(), 4);
      QCOMPARE(Marked(form), LineMarksView{});
    }
    TAppForm form;
    form.DosyaAc(log_);
    QCOMPARE(Marked(form), LineMarksView{});
  }

  void anotherFileAtThePathDoesNotInheritTheMarks() {
    {
      TAppForm form;
      form.DosyaAc(log_);
      form.ListView1->showRowCentred(2);
      form.MarkLine1->trigger();
    }
    WriteLog(dir_, QStringLiteral("marks.log"), "an other file of the same name\n");
    TAppForm form;
    form.DosyaAc(log_);
    QCOMPARE(Marked(form), LineMarksView{});
  }

 private:
  using LineMarksView = QList<qint64>;

  static LineMarksView Marked(TAppForm& form) {
    LineMarksView lines;
    for (const auto& [first, last] : form.Session()->marks().marks().ranges())
      for (qint64 line = first; line <= last; ++line) lines << line;
    return lines;
  }

  QTemporaryDir dir_;
  QString log_;
};

QTEST_MAIN(TestMarks)
#include "tst_marks.moc"
