// The quick find bar: "/" in the list opens it, the text is found as it is
// typed in the rows of the current view, Enter and Shift+Enter (F3 and
// Shift+F3 in the bar) go on, wrapping, and Escape closes it; the results
// stay as they were.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/mainwindow/quickfindbar.h"
#include "app/session/quickfinder.h"
#include "support/windowsuite.h"

// Types into the quick find bar of a real main window and follows the list's current row as the
// text is found. All tests share one log of 3,000 numbered lines, written once, with a match every
// few hundred lines, so the expected rows can be worked out from the line numbers. Finding goes on
// in the event loop, so rows and messages are awaited with QTRY macros. The bar's options and its
// steps are also checked to leave the search box and the results as they were.
class TestQuickFind : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
    QByteArray bytes;
    // Rows 500, 1500 and 2500 read "a needle here", rows 700, 1700 and 2700 "Needle again". The
    // other lines hold no "e" at all, which the search in the results test relies on.
    for (int i = 0; i < 3000; ++i)
      bytes += (i % 1000 == 500   ? "a needle here "
                : i % 1000 == 700 ? "Needle again "
                                  : "hay ") +
               QByteArray::number(i) + "\n";
    log_ = dir_.filePath(QStringLiteral("haystack.log"));
    QFile file(log_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Fixes the locale, so that texts with numbers in them do not depend on the machine.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void slashOpensTheBarAndTheTextIsFoundAsItIsTyped() {
    TAppForm form;
    Show(form);
    QVERIFY(!form.QuickFind->isVisible());
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Slash);
    QVERIFY(form.QuickFind->isVisible());
    QVERIFY(form.QuickFind->Text->hasFocus());
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("needle"));
    QTRY_COMPARE(form.ListView1->currentRow(), 500);
    // Row 500 already matches the first letter, so reaching it does not mean that the last find
    // has ended; the message is read only after that.
    QTRY_VERIFY(!form.Session()->quickFinder().finding());
    QCOMPARE(form.QuickFind->Message->text(), QString());
    // Enter goes on, Shift+Enter back, and the ends wrap.
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return);
    QTRY_COMPARE(form.ListView1->currentRow(), 700);
    QTest::keyClick(form.QuickFind->Text, Qt::Key_F3);
    QTRY_COMPARE(form.ListView1->currentRow(), 1500);
    // Past the last match in row 2700, so the next step has to wrap to 500, and the step back from
    // there wraps to 2700.
    form.ListView1->showRowCentred(2800);
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return);
    QTRY_COMPARE(form.ListView1->currentRow(), 500);
    QTRY_COMPARE(form.QuickFind->Message->text(), QStringLiteral("Wrapped"));
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(form.ListView1->currentRow(), 2700);
    // Escape closes the bar, not the work of the window; the marks go.
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Escape);
    QVERIFY(!form.QuickFind->isVisible());
    QVERIFY(form.ListView1->hasFocus());
  }

  void caseAndPatternAreTheBarsOwn() {
    TAppForm form;
    Show(form);
    form.QuickFind1->trigger();
    form.QuickFind->CaseSensitive->setChecked(true);
    form.ListView1->showRowCentred(0);
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("Needle"));
    // With case respected, "needle" in row 500 is passed over and 700 is the first match.
    QTRY_COMPARE(form.ListView1->currentRow(), 700);
    form.QuickFind->Text->clear();
    form.QuickFind->Pattern->setChecked(true);
    form.ListView1->showRowCentred(0);
    // Matches "eedle h" in row 500; "Needle again" has an "a" after the space. The case option is
    // still on.
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("e{2}dle h"));
    QTRY_COMPARE(form.ListView1->currentRow(), 500);
    // The search box's options are untouched.
    QVERIFY(!form.CheckBox1->isChecked());
    QVERIFY(!form.RegexBox->isChecked());
    // A pattern that does not compile says why in the bar.
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("("));
    QTRY_VERIFY(!form.QuickFind->Message->text().isEmpty());
    QCOMPARE(form.ListView1->currentRow(), 500);
  }

  void aTextNotThereIsSaidInTheBar() {
    TAppForm form;
    Show(form);
    form.QuickFind1->trigger();
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("nowhere"));
    QTRY_COMPARE(form.QuickFind->Message->text(), QStringLiteral("Not found"));
  }

  void inTheResultsItStepsThroughTheResultsAndLeavesThem() {
    TAppForm form;
    Show(form);
    form.Edit1->setText(QStringLiteral("e"));  // the needles, not the hay
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    const qint64 found = form.ListView1->rowCount();
    // Result rows 0 to 5 are file rows 500, 700, 1500, 1700, 2500 and 2700, so "again" is in
    // result rows 1, 3 and 5.
    QCOMPARE(found, 6);
    form.ListView1->setFocus();
    QTest::keyClick(form.ListView1, Qt::Key_Slash);
    QTest::keyClicks(form.QuickFind->Text, QStringLiteral("again"));
    QTRY_COMPARE(form.ListView1->currentRow(), 1);
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return);
    QTRY_COMPARE(form.ListView1->currentRow(), 3);
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(form.ListView1->currentRow(), 1);
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Return, Qt::ShiftModifier);
    // Back from row 1 there is no earlier match, so the step wraps to the last, row 5.
    QTRY_COMPARE(form.ListView1->currentRow(), 5);
    QTRY_COMPARE(form.QuickFind->Message->text(), QStringLiteral("Wrapped"));
    QVERIFY(form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->rowCount(), found);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 6"));
  }

 private:
  void Show(TAppForm& form) {
    form.show();
    // Focus is checked and keys are sent right after this, and a widget has focus only in an
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.DosyaAc(log_);
  }

  QTemporaryDir dir_;
  QString log_;
};

QTEST_MAIN(TestQuickFind)
#include "tst_quickfind.moc"
