// A log opened with its rotated files: the set read as one log, oldest
// first, its rows numbered across the files, searched as one, the current
// file followed; its marks kept apart from those of the current file alone.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/mainwindow/mainform.h"
#include "app/session/logfollower.h"
#include "app/session/logmarks.h"
#include "app/session/viewnavigation.h"
#include "support/modalwatcher.h"
#include "support/windowsuite.h"

class TestRotated : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
  }

  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  // app.log.2.gz (lines 1-3), app.log.1 (4-6, its last line unended, so
  // that it joins the next file's first as `cat` joins them) and app.log
  // (7-9, and the empty row after its last line break), oldest first.
  void theSetIsReadAsOneLogOldestFirst() {
    const QString log = MakeSet(QStringLiteral("app"));
    TAppForm form;
    ModalWatcher watcher;
    form.DosyaAc(log);
    QTRY_VERIFY(!form.Session()->runningLoad());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
    QVERIFY(form.OpenWithRotatedFiles1->isEnabled());

    form.OpenWithRotatedFiles1->trigger();
    QTRY_VERIFY(!form.Session()->runningLoad());
    QVERIFY(watcher.boxes.isEmpty());
    QCOMPARE(form.Label1->text(), log + QStringLiteral(" (with 2 rotated files)"));
    QCOMPARE(form.Tabs->tabText(0), QStringLiteral("app.log (+2)"));
    QVERIFY(!form.OpenWithRotatedFiles1->isEnabled());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 9"));
    QCOMPARE(Rows(form), (QStringList{"gz one", "gz two error", "gz three", "one four",
                                      "one five error", "one six" "plain seven", "plain eight error",
                                      "plain nine", ""}));

    // The search reads the set as the rows do; a result leads to its row.
    form.Edit1->setText(QStringLiteral("ERROR"));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 3"));
    QCOMPARE(Rows(form), (QStringList{"gz two error", "one five error", "plain eight error"}));
    QCOMPARE(form.ListView1->lineNumber(2), 7);
    form.ListView1->showRowCentred(2);
    form.ListView1Activated(2);
    QVERIFY(!form.Session()->navigation().showingResults());
    QCOMPARE(form.ListView1->currentRow(), 6);

    // F3 steps through the set's rows from the current one.
    form.ListView1->showRowCentred(0);
    form.FindNext1Click();
    QTRY_COMPARE(form.ListView1->currentRow(), 1);
    QVERIFY(watcher.boxes.isEmpty());
  }

  void theCurrentFileIsFollowed() {
    const QString log = MakeSet(QStringLiteral("followed"));
    TAppForm form;
    OpenSet(form, log);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 9"));
    Append(log, "plain ten\n");
    form.Session()->follower().CheckSoon();
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 10"));
    QCOMPARE(Rows(form).mid(7), (QStringList{"plain nine", "plain ten", ""}));
    QCOMPARE(Rows(form).first(), QStringLiteral("gz one"));
  }

  // The search's results follow the current file, numbered across the set.
  void theResultsFollowTheCurrentFile() {
    const QString log = MakeSet(QStringLiteral("live"));
    TAppForm form;
    OpenSet(form, log);
    form.Edit1->setText(QStringLiteral("error"));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 3"));
    Append(log, "plain ten error\nplain eleven\nplain twelve ");
    form.Session()->follower().CheckSoon();
    QTRY_COMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 4"));
    Append(log, "error\n");
    form.Session()->follower().CheckSoon();
    QTRY_COMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 5"));
    QCOMPARE(Rows(form).mid(2), (QStringList{"plain eight error", "plain ten error",
                                             "plain twelve error"}));
    QCOMPARE(form.ListView1->lineNumber(3), 9);
    QCOMPARE(form.ListView1->lineNumber(4), 11);
    form.ListView1->showRowCentred(4);
    form.ListView1Activated(4);
    QCOMPARE(form.ListView1->currentRow(), 10);
    QCOMPARE(Rows(form)[10], QStringLiteral("plain twelve error"));
  }

  // A current file with no line break yet goes on the last line of the file
  // before it: the results stay as they were found.
  void resultsOfASetWhoseLastLineBeganEarlierStay() {
    const QString log = WriteLog(dir_, QStringLiteral("joined.log"), "still error");
    WriteLog(dir_, QStringLiteral("joined.log.1"), "old error\nold");
    TAppForm form;
    OpenSet(form, log);
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 2"));
    form.Edit1->setText(QStringLiteral("error"));
    form.BitBtn2->click();
    QTRY_VERIFY(!form.Session()->runningSearch());
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
    Append(log, "\nnew error\n");
    form.Session()->follower().CheckSoon();
    QTRY_COMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 4"));
    QTest::qWait(200);
    QCOMPARE(form.StatusPanel[0]->text(), QStringLiteral("Found: 2"));
  }

  // logrotate renames each file to the next number and starts the log
  // anew: the set is found again, with the file it gained.
  void aSetThatRotatesIsFoundAgain() {
    const QString log = MakeSet(QStringLiteral("turning"));
    TAppForm form;
    OpenSet(form, log);
    QVERIFY(QFile::rename(log + ".2.gz", log + ".3.gz"));
    Gzip(log + ".1");
    QVERIFY(QFile::rename(log + ".1.gz", log + ".2.gz"));
    QVERIFY(QFile::rename(log, log + ".1"));
    WriteLog(dir_, QStringLiteral("turning.log"), "new one\n");
    form.Session()->follower().CheckSoon();
    QTRY_COMPARE(form.Label1->text(), log + QStringLiteral(" (with 3 rotated files)"));
    QTRY_VERIFY(!form.Session()->runningLoad());
    QCOMPARE(form.StatusPanel[1]->text(), QStringLiteral("Lines: 10"));
    QCOMPARE(Rows(form).mid(7), (QStringList{"plain nine", "new one", ""}));
  }

  // The set's lines are numbered across its files: a mark on one is no mark
  // on the line of that number in the current file alone, nor the other way.
  void theSetsMarksAreItsOwn() {
    const QString log = MakeSet(QStringLiteral("marked"));
    {
      TAppForm form;
      OpenSet(form, log);
      form.Session()->ToggleMarkOfRow(1);
      QVERIFY(form.Session()->marks().IsMarked(1));
    }
    TAppForm form;
    form.DosyaAc(log);
    QTRY_VERIFY(!form.Session()->runningLoad());
    QVERIFY(!form.Session()->marks().IsMarked(1));
    form.OpenWithRotatedFiles1->trigger();
    QTRY_VERIFY(!form.Session()->runningLoad());
    QVERIFY(form.Session()->marks().IsMarked(1));
  }

  void aSetIsReopenedAsASetAtItsRow() {
    const QString log = MakeSet(QStringLiteral("kept"));
    {
      TAppForm form;
      form.ReopenLogs1->trigger();
      OpenSet(form, log);
      form.ListView1->showRowCentred(5);
    }
    TAppForm form;
    form.OpenAtStart({});
    QTRY_VERIFY(!form.Session()->runningLoad());
    QCOMPARE(form.Label1->text(), log + QStringLiteral(" (with 2 rotated files)"));
    QCOMPARE(form.ListView1->currentRow(), 5);
    form.ReopenLogs1->trigger();
  }

  void aLogWithoutRotatedFilesSaysSo() {
    const QString log = WriteLog(dir_, QStringLiteral("alone.log"), "only\n");
    TAppForm form;
    ModalWatcher watcher;
    form.DosyaAc(log);
    form.OpenWithRotatedFiles1->trigger();
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text,
             QStringLiteral("No rotated files of \"alone.log\" were found in its folder."));
    QCOMPARE(form.Label1->text(), log);
    QCOMPARE(Rows(form), (QStringList{"only", ""}));
  }

  void noLogNoSet() {
    TAppForm form;
    QVERIFY(!form.OpenWithRotatedFiles1->isEnabled());
  }

 private:
  // The set of `name`.log in the test's folder; the current file's path.
  QString MakeSet(const QString& name) {
    const QString log = WriteLog(dir_, name + ".log", "plain seven\nplain eight error\nplain nine\n");
    WriteLog(dir_, name + ".log.1", "one four\none five error\none six");
    Gzip(WriteLog(dir_, name + ".log.2", "gz one\ngz two error\ngz three\n"));
    return log;
  }

  // The set of the log at `log`, opened and counted.
  static void OpenSet(TAppForm& form, const QString& log) {
    form.DosyaAc(log);
    form.OpenWithRotatedFiles1->trigger();
    QTRY_VERIFY(!form.Session()->runningLoad());
  }

  // `path` compressed to `path`.gz, as logrotate leaves it.
  static void Gzip(const QString& path) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-f"), path});
    if (!gzip.waitForFinished(30'000) || gzip.exitCode() != 0) qFatal("gzip failed");
  }

  static void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size()) qFatal("cannot append");
  }

  static QStringList Rows(TAppForm& form) {
    QStringList rows;
    form.Session()->PrepareRows(0, form.ListView1->rowCount() - 1);  // as a paint would
    for (qint64 row = 0; row < form.ListView1->rowCount(); ++row)
      rows << form.Session()->RowText(row);
    return rows;
  }

  QTemporaryDir dir_;
};

QTEST_MAIN(TestRotated)
#include "tst_rotated.moc"
