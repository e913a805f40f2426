// One log session alone, without the main window: a bare list fed by the
// session, which opens, counts, searches, goes from a result to its place
// and back, and follows its log as it is written.
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/list/logview.h"
#include "app/session/logfollower.h"
#include "app/session/logsession.h"
#include "app/session/searchjob.h"
#include "support/windowsuite.h"

class TestLogSession : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetUpWindowSuite();
    QVERIFY(dir_.isValid());
  }

  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void openShowsTheRowsAndTheirCount() {
    LogView list;
    LogSession session(&list);
    QSignalSpy loaded(&session, &LogSession::loaded);
    // CR LF and LF are mixed, the third line is empty and the last has no line end; together they
    // make four rows.
    const QString path = Write("open.log", "first\r\nsecond\n\nfourth");
    session.Open(path);
    QCOMPARE(session.path(), path);
    QCOMPARE(list.rowCount(), 4);
    QCOMPARE(session.RowText(0), QStringLiteral("first"));
    QCOMPARE(session.RowText(2), QString());
    QCOMPARE(session.RowText(3), QStringLiteral("fourth"));
    QCOMPARE(session.status().text(0), QString());
    QCOMPARE(session.status().text(1), QStringLiteral("Lines: 4"));
    QVERIFY(session.status().text(2).startsWith(QStringLiteral("Elapsed Load Time: ")));
    // No event loop is run after Open, so the signal must have come before it returned.
    QCOMPARE(loaded.size(), 1);
    QVERIFY(!session.status().busy());
  }

  void aFileThatCannotBeOpenedThrowsAndLeavesNoRows() {
    LogView list;
    LogSession session(&list);
    // A good log is opened first, so there are rows and status texts that the failed opening has
    // to clear.
    session.Open(Write("before.log", "x\ny\n"));
    const QString missing = dir_.filePath(QStringLiteral("missing.log"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, session.Open(missing));
    // The session already bears the new path although Open threw.
    QCOMPARE(session.path(), missing);
    QCOMPARE(list.rowCount(), 0);
    for (int panel = 0; panel < SessionStatus::kPanels; ++panel)
      QCOMPARE(session.status().text(panel), QString());
  }

  void searchShowsTheLinesFoundAndGoesToTheirPlaceAndBack() {
    LogView list;
    LogSession session(&list);
    QByteArray bytes;
    for (int i = 0; i < 500; ++i)
      bytes += (i % 100 == 7 ? "error " : "fine ") + QByteArray::number(i) + "\n";
    session.Open(Write("search.log", bytes));
    QSignalSpy running(&session, &LogSession::searchRunningChanged);
    // The query is in capitals and not case sensitive, so it finds the small letters of the log.
    session.Search({QStringLiteral("ERROR"), false, false});
    QVERIFY(session.navigation().showingResults());
    // Checked before events are handled again, while the search is still under way.
    QVERIFY(session.status().busy());
    QTRY_VERIFY(!session.searching());
    // One signal for the start and one for the end.
    QCOMPARE(running.size(), 2);
    QCOMPARE(session.status().text(0), QStringLiteral("Found: 5"));
    QVERIFY(session.status().text(2).startsWith(QStringLiteral("Elapsed Search Time: ")));
    QCOMPARE(list.rowCount(), 5);
    QCOMPARE(session.RowText(1), QStringLiteral("error 107"));
    // Row 1 of the results is the line at index 107, and line numbers start at 1.
    QCOMPARE(list.lineNumber(1), 108);

    list.showRowCentred(1);
    session.navigation().Activate(1);
    QVERIFY(!session.navigation().showingResults());
    // The log's 500 lines, and the empty one after the last line feed.
    QCOMPARE(list.rowCount(), 501);
    QCOMPARE(list.currentRow(), 107);
    session.navigation().GoBack();
    QVERIFY(session.navigation().showingResults());
    QCOMPARE(list.currentRow(), 1);
    session.navigation().GoForward();
    QCOMPARE(list.currentRow(), 107);
  }

  void findNextStepsToTheNextLineThatHoldsTheText() {
    LogView list;
    LogSession session(&list);
    session.Open(Write("step.log", "a\nneedle 1\nb\nneedle 2\nc\n"));
    list.showRowCentred(1);
    session.navigation().Step(true, {QStringLiteral("needle"), false, false, {}});
    QTRY_COMPARE(list.currentRow(), 3);
    // The row can be reached before the step is over, so its end is awaited before the next step
    // is asked for.
    QTRY_VERIFY(!session.navigation().runningStep());
    session.navigation().Step(true, {QStringLiteral("needle"), false, false, {}});
    // Rows 1 and 3 are the only matches, so the step from row 3 goes past the end and comes back
    // to row 1.
    QTRY_COMPARE(list.currentRow(), 1);
    QTRY_COMPARE(session.status().text(0), QStringLiteral("Wrapped to the top"));
  }

  void aPatternThatDoesNotCompileChangesNothing() {
    LogView list;
    LogSession session(&list);
    session.Open(Write("pattern.log", "a\nb\n"));
    // As a regular expression, "(" is a group that is never closed.
    QVERIFY_THROWS_EXCEPTION(std::exception, session.Search({QStringLiteral("("), false, true}));
    QVERIFY(!session.navigation().showingResults());
    QCOMPARE(list.rowCount(), 3);
    QVERIFY(!session.status().busy());
  }

  void followSeesTheLogGrowAndItsEnd() {
    LogView list;
    // A small list cannot show 200 rows at once, so being at the end means that it has scrolled.
    list.resize(300, 200);
    LogSession session(&list);
    const QString path = Write("follow.log", "1\n2\n");
    session.follower().setFollowing(true);
    session.Open(path);
    QSignalSpy changed(&session, &LogSession::logChanged);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    // Writes 3 to 199. With the first two lines and the empty one after the last line feed this
    // gives 200 rows.
    for (int i = 3; i < 200; ++i) file.write(QByteArray::number(i) + "\n");
    file.close();
    // Check is not called here: the follower has to notice the growth by itself.
    QTRY_COMPARE(session.status().text(1), QStringLiteral("Lines: 200"));
    QCOMPARE(list.rowCount(), 200);
    QVERIFY(list.isAtEnd());
    QVERIFY(changed.size() >= 1);
    // The rows are prepared before their text is read; row 198 holds the number 199, as rows count
    // from 0.
    session.PrepareRows(190, 199);
    QCOMPARE(session.RowText(198), QStringLiteral("199"));
  }

  void destroyingASessionStopsItsSearch() {
    LogView list;
    // QPointer turns null when its object is destroyed, which makes the end of the job visible
    // from outside the session.
    QPointer<SearchJob> job;
    {
      LogSession session(&list);
      QByteArray bytes;
      // The log is big so that the search is still running when the block ends.
      for (int i = 0; i < 300'000; ++i)
        bytes += "a line of a big log " + QByteArray::number(i) + "\n";
      session.Open(Write("big.log", bytes));
      session.Search({QStringLiteral("line"), false, false});
      job = session.runningSearch();
      QVERIFY(job);
    }
    // No events are handled by the test in between, so the job must have gone with the session.
    QVERIFY(!job);
  }

 private:
  QString Write(const QString& name, const QByteArray& bytes) {
    return WriteLog(dir_, name, bytes);
  }

  QTemporaryDir dir_;
};

QTEST_MAIN(TestLogSession)
#include "tst_logsession.moc"
