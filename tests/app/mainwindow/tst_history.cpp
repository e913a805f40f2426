// The search box's and the quick find bar's histories: Up and Down bring
// back the texts searched for before with their options, each box its
// own, kept in the settings; View > Clear Search History forgets them; a
// damaged history is passed over with one message.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow/mainform.h"
#include "app/mainwindow/quickfindbar.h"
#include "support/modalwatcher.h"
#include "support/windowsuite.h"

// Drives a real main window through its widgets and reads back what the Up and Down keys put into
// the boxes. The settings go to a temporary directory, where one window leaves what the next one
// reads, so the tests can tell a history kept on disk from one held in memory. Each test starts on
// settings that the one before has cleared, and builds its windows only after any settings it
// needs are written.
class TestHistory : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
    // The path has to be set before the first QSettings object is made, as Qt does not apply it to
    // objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("settings"));
    log_ = WriteLog(dir_, QStringLiteral("history.log"), "alpha\nbeta\ngamma\n");
  }

  // Without this, a search made by one test would come back at Up in the next.
  void cleanup() { QSettings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta")).clear(); }

  void upAndDownBringBackTheSearchesWithTheirOptions() {
    TAppForm form;
    form.DosyaAc(log_);
    Search(form, QStringLiteral("alpha"), true, false);
    Search(form, QStringLiteral("b.ta"), false, true);
    form.Edit1->setText(QStringLiteral("typing"));
    form.CheckBox1->setChecked(false);
    // The newest search comes first, so the unfinished text "typing" has to be held aside for the
    // last Down to bring back.
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("b.ta"));
    QVERIFY(form.RegexBox->isChecked());
    QVERIFY(!form.CheckBox1->isChecked());
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("alpha"));
    QVERIFY(form.CheckBox1->isChecked());
    QVERIFY(!form.RegexBox->isChecked());
    QTest::keyClick(form.Edit1, Qt::Key_Up);  // the oldest stays
    QCOMPARE(form.Edit1->text(), QStringLiteral("alpha"));
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QCOMPARE(form.Edit1->text(), QStringLiteral("b.ta"));
    QTest::keyClick(form.Edit1, Qt::Key_Down);
    QCOMPARE(form.Edit1->text(), QStringLiteral("typing"));
    // Searched again, a text comes first once more, with its new options.
    Search(form, QStringLiteral("alpha"), false, false);
    // The box already holds "alpha" from the search, yet the first Up gives the newest entry and
    // not the one behind it.
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("alpha"));
    QVERIFY(!form.CheckBox1->isChecked());
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("b.ta"));
  }

  void theHistoriesAreKeptEachBoxItsOwnAndCleared() {
    {
      // The inner scope destroys this window, so the next one can know "beta" only from the
      // settings.
      TAppForm form;
      form.DosyaAc(log_);
      Search(form, QStringLiteral("beta"), false, false);
      form.QuickFind1->trigger();
      QTest::keyClicks(form.QuickFind->Text, QStringLiteral("gamma"));
      QTest::keyClick(form.QuickFind->Text, Qt::Key_Return);
    }
    TAppForm form;
    form.Edit1->clear();
    // "gamma" was searched after "beta", so a shared history would show it at this first Up.
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("beta"));
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QStringLiteral("beta"));  // gamma is the bar's
    form.QuickFind1->trigger();
    form.QuickFind->Text->clear();
    QTest::keyClick(form.QuickFind->Text, Qt::Key_Up);
    QCOMPARE(form.QuickFind->Text->text(), QStringLiteral("gamma"));
    form.ClearSearchHistory1->trigger();
    form.Edit1->clear();
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QString());
    // A window built after the clearing shows that the stored history went too, not just the open
    // window's copy.
    TAppForm next;
    QTest::keyClick(next.Edit1, Qt::Key_Up);
    QCOMPARE(next.Edit1->text(), QString());
  }

  void aDamagedHistoryIsPassedOverWithOneMessage() {
    QSettings settings(QStringLiteral("QUILLON"), QStringLiteral("Marvetta"));
    // The damage is a count of 2 with only one text stored.
    settings.setValue(QStringLiteral("SearchHistory/Count"), QStringLiteral("2"));
    settings.setValue(QStringLiteral("SearchHistory/Text1"), QStringLiteral("only one"));
    settings.sync();
    ModalWatcher watcher;
    TAppForm form;
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY(watcher.boxes[0].text.contains(QStringLiteral("SearchHistory")));
    // Even the one readable entry is not offered.
    QTest::keyClick(form.Edit1, Qt::Key_Up);
    QCOMPARE(form.Edit1->text(), QString());
  }

 private:
  // Sets both options each time, so nothing carries over from a recalled entry, then waits for the
  // search to end. A timeout in QTRY_VERIFY normally returns from this helper only, and the
  // calling test goes on.
  static void Search(TAppForm& form, const QString& text, bool case_sensitive, bool pattern) {
    form.Edit1->setText(text);
    form.CheckBox1->setChecked(case_sensitive);
    form.RegexBox->setChecked(pattern);
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
  }

  QTemporaryDir dir_;
  QString log_;
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
